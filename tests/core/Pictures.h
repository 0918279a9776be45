#pragma once
// Small pictures for the core tests: Raster pic(w, h, fill) plus pic.fill(Rect, colour)
// build most fixtures; these helpers cover the rest.

#include <algorithm>
#include <cstdint>
#include <random>

#include "core/Color.h"
#include "core/Raster.h"

namespace tess::test {

constexpr Pixel kWhite = rgb(255, 255, 255);
constexpr Pixel kBlack = rgb(0, 0, 0);

constexpr Pixel grey(unsigned v) { return rgb(v, v, v); }

constexpr Thresholds th(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b}; }
constexpr Thresholds th(std::uint8_t all) { return {all, all, all}; }

// The detection example: 20 by 20 white with a black block at columns 7..11, rows 4..6.
inline Raster blockPicture() {
  Raster pic(20, 20, kWhite);
  pic.fill({7, 4, 12, 7}, kBlack);
  return pic;
}

// Every pixel different: (x, y) holds x in bits 12..23 and y in bits 0..11, opaque.
inline Raster coordinatePicture(int w, int h) {
  Raster pic(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pic.set(x, y, kOpaque | (Pixel(x) << 12) | Pixel(y));
  }
  return pic;
}

// Random pixels drawn from a few base colours with a little noise, so that runs and
// objects form at small thresholds. Alpha is random too: it must never matter.
inline Raster randomPicture(std::mt19937& rng, int w, int h) {
  const Pixel base[] = {rgb(250, 250, 250), rgb(10, 10, 10), rgb(200, 40, 40), rgb(40, 40, 200)};
  std::uniform_int_distribution<int> pick(0, 3), noise(-6, 6), alpha(0, 255);
  Raster pic(w, h);
  const auto jitter = [&](unsigned c) {
    return static_cast<unsigned>(std::clamp(static_cast<int>(c) + noise(rng), 0, 255));
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel b = base[pick(rng)];
      const Pixel p = rgb(jitter(pixelRed(b)), jitter(pixelGreen(b)), jitter(pixelBlue(b)));
      pic.set(x, y, (p & 0x00ffffffu) | (Pixel(alpha(rng)) << 24));
    }
  }
  return pic;
}

// The rectangle of pixels where a and b differ (empty when equal); sizes must match.
inline Rect changedBox(const Raster& a, const Raster& b) {
  Rect box;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y)) box = box.united({x, y, x + 1, y + 1});
    }
  }
  return box;
}

}  // namespace tess::test
