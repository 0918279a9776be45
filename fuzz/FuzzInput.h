#pragma once
// Turns a fuzzer's bytes into pictures, coordinates, colours and thresholds, and the checks
// the targets share. Every input decodes to something: reads past the end give zeros.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Color.h"
#include "core/Raster.h"

namespace tess::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond)                                        \
  do {                                                          \
    if (!(cond)) ::tess::fuzz::fail(#cond, __FILE__, __LINE__); \
  } while (0)

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  bool exhausted() const { return p_ >= end_; }
  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
  std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
  bool flag() { return (byte() & 1) != 0; }
  Pixel pixel() { return u32(); }
  Thresholds thresholds() { return {byte(), byte(), byte()}; }

  // A coordinate along a raster `extent` pixels long: mostly on or near it, sometimes on
  // its edges, far out, or at the ends of int.
  int coord(int extent) {
    switch (byte() % 16) {
      case 0:
        return INT_MIN;
      case 1:
        return INT_MAX;
      case 2:
        return INT_MIN + 1;
      case 3:
        return INT_MAX - 1;
      case 4:
        return static_cast<int>(u32());
      case 5:
        return -1;
      case 6:
        return extent;
      case 7:
        return extent - 1;
      default:
        return static_cast<int>(u16() % static_cast<unsigned>(extent + 33)) - 16;
    }
  }

  // A picture: usually up to 64 by 64, sometimes empty, a wide or tall strip (wide enough
  // for the padded rows from 256 pixels on), or, with `large`, a few hundred by a few
  // hundred. Pixels are runs of up to four colours, alpha included (it must not matter).
  Raster raster(bool large = false) {
    int w = 0, h = 0;
    switch (byte() % 8) {
      case 0:
        w = byte() % 3;
        h = byte() % 3;
        break;
      case 1:
        w = 1 + u16() % 600;
        h = 1 + byte() % 3;
        break;
      case 2:
        w = 1 + byte() % 3;
        h = 1 + u16() % 600;
        break;
      case 3:
        if (large) {
          w = 256 + u16() % 769;
          h = 64 + byte();
          break;
        }
        [[fallthrough]];
      default:
        w = 1 + byte() % 64;
        h = 1 + byte() % 64;
        break;
    }
    Pixel palette[4];
    const int colours = 1 + byte() % 4;
    for (int i = 0; i < colours; ++i) palette[i] = pixel();
    for (int i = colours; i < 4; ++i) palette[i] = palette[0];
    Raster r(w, h, palette[0]);
    const std::int64_t total = std::int64_t{r.width()} * r.height();
    for (std::int64_t i = 0; i < total && !exhausted();) {
      const std::uint8_t b = byte();
      const std::int64_t end = std::min<std::int64_t>(total, i + 1 + (b >> 2));
      for (; i < end; ++i) {
        r.set(static_cast<int>(i % r.width()), static_cast<int>(i / r.width()), palette[b & 3]);
      }
    }
    return r;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The similarity rule written out again, so the targets do not check the kernels with
// the code they share.
inline bool near(Pixel a, Pixel b, Thresholds t) {
  const auto d = [](Pixel x, Pixel y, int shift) {
    return std::abs(static_cast<int>((x >> shift) & 0xff) - static_cast<int>((y >> shift) & 0xff));
  };
  return d(a, b, 16) <= t.r && d(a, b, 8) <= t.g && d(a, b, 0) <= t.b;
}

inline bool within(const Rect& inner, const Rect& outer) {
  return inner.empty() || (inner.left >= outer.left && inner.top >= outer.top &&
                           inner.right <= outer.right && inner.bottom <= outer.bottom);
}

inline bool inAny(const std::vector<Rect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(x, y); });
}

// Every pixel where a and b differ lies in one of `rects`.
inline bool changesCovered(const Raster& a, const Raster& b, const std::vector<Rect>& rects) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.at(x, y) != b.at(x, y) && !inAny(rects, x, y)) return false;
  return true;
}

}  // namespace tess::fuzz
