#pragma once
// Colours: the tools' TGraphicsColor (0x00BBGGRR) and the raster Pixel (0xAARRGGBB), the
// similarity rule and the colour text.

#include <cstdint>
#include <string>

#include "core/Raster.h"

namespace tess {

// Red in bits 0-7, green in 8-15, blue in 16-23; bits 24-31 are ignored everywhere.
using TGraphicsColor = std::int32_t;

struct Thresholds {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

constexpr std::uint8_t redOf(TGraphicsColor c) { return static_cast<std::uint8_t>(c & 0xff); }
constexpr std::uint8_t greenOf(TGraphicsColor c) {
  return static_cast<std::uint8_t>((c >> 8) & 0xff);
}
constexpr std::uint8_t blueOf(TGraphicsColor c) {
  return static_cast<std::uint8_t>((c >> 16) & 0xff);
}
constexpr TGraphicsColor graphicsColor(unsigned r, unsigned g, unsigned b) {
  return static_cast<TGraphicsColor>((r & 0xffu) | ((g & 0xffu) << 8) | ((b & 0xffu) << 16));
}

constexpr std::uint8_t pixelRed(Pixel p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t pixelGreen(Pixel p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t pixelBlue(Pixel p) { return static_cast<std::uint8_t>(p); }
constexpr std::uint8_t pixelAlpha(Pixel p) { return static_cast<std::uint8_t>(p >> 24); }

constexpr TGraphicsColor toGraphicsColor(Pixel p) {
  return graphicsColor(pixelRed(p), pixelGreen(p), pixelBlue(p));
}
// Opaque pixel of the colour's red, green and blue; bits 24-31 of c are dropped.
// The line colour until the settings change it: blue. As a TGraphicsColor (0x00BBGGRR)
// that is 0x00FF0000, i.e. 16711680.
constexpr TGraphicsColor kDefaultLineColor = graphicsColor(0, 0, 255);

constexpr Pixel toPixel(TGraphicsColor c) { return rgb(redOf(c), greenOf(c), blueOf(c)); }

namespace detail {
constexpr unsigned absDiff(unsigned a, unsigned b) { return a > b ? a - b : b - a; }
}  // namespace detail

// Similar when every channel differs by at most its threshold (inclusive, symmetric).
constexpr bool CompareRGB(TGraphicsColor a, TGraphicsColor b, Thresholds t) {
  return detail::absDiff(redOf(a), redOf(b)) <= t.r &&
         detail::absDiff(greenOf(a), greenOf(b)) <= t.g &&
         detail::absDiff(blueOf(a), blueOf(b)) <= t.b;
}
// The same rule on raster pixels (alpha ignored).
constexpr bool similar(Pixel a, Pixel b, Thresholds t) {
  return detail::absDiff(pixelRed(a), pixelRed(b)) <= t.r &&
         detail::absDiff(pixelGreen(a), pixelGreen(b)) <= t.g &&
         detail::absDiff(pixelBlue(a), pixelBlue(b)) <= t.b;
}

// "#" and red, green, blue as two upper-case hex digits each: "#1A2B3C".
std::string colorText(TGraphicsColor c);

}  // namespace tess
