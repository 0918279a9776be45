#pragma once
// In-memory pictures for the capture and the overlay. No Qt here: the tools run and are
// tested on these without a display.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PixelMemory.h"

namespace tess {

// One pixel as it sits in memory on X11 and in QImage::Format_ARGB32/RGB32:
// 0xAARRGGBB (blue in the lowest byte). The tools' colour type, TGraphicsColor, is the
// other way round (0x00BBGGRR); see Color.h for the conversions.
using Pixel = std::uint32_t;

constexpr Pixel kOpaque = 0xff000000u;

constexpr Pixel rgb(unsigned r, unsigned g, unsigned b) {
  return kOpaque | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}

// A half-open rectangle: columns left..right-1, rows top..bottom-1.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
  constexpr bool contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  constexpr Rect intersected(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    return r.empty() ? Rect{} : r;
  }
  // Bounding box of both; an empty operand does not count.
  constexpr Rect united(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// An owning 32-bit raster. Wide rows are padded by 16 pixels: with packed 4K rows
// (15,360 bytes) every pixel of a column maps to the same few cache sets, and walking a
// column (the vertical scan and crosshair) costs seven times what it does at 1080p.
class Raster {
 public:
  Raster() = default;
  Raster(int width, int height, Pixel fill = rgb(0, 0, 0)) { resize(width, height, fill); }

  int width() const { return width_; }
  int height() const { return height_; }
  std::ptrdiff_t stride() const { return stride_; }  // in pixels
  bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
  Rect bounds() const { return {0, 0, width_, height_}; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  Pixel* data() { return pixels_.data(); }
  const Pixel* data() const { return pixels_.data(); }
  Pixel* row(int y) { return pixels_.data() + static_cast<std::ptrdiff_t>(y) * stride_; }
  const Pixel* row(int y) const {
    return pixels_.data() + static_cast<std::ptrdiff_t>(y) * stride_;
  }
  Pixel at(int x, int y) const { return row(y)[x]; }
  void set(int x, int y, Pixel p) { row(y)[x] = p; }
  std::size_t byteSize() const { return pixels_.size() * sizeof(Pixel); }

  // Changes the size and fills with `fill`. The allocation is kept when it is large
  // enough, so repeated captures of one screen do not pay for fresh pages.
  void resize(int width, int height, Pixel fill = rgb(0, 0, 0)) {
    setSize(width, height);
    pixels_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), fill);
  }
  // Changes the size without initialising the pixels (they are about to be overwritten).
  void reshape(int width, int height) {
    setSize(width, height);
    pixels_.resize(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_));
  }

  // Fills r clipped to the raster.
  void fill(const Rect& r, Pixel p) {
    const Rect c = r.intersected(bounds());
    for (int y = c.top; y < c.bottom; ++y) std::fill(row(y) + c.left, row(y) + c.right, p);
  }

  // Pixels only; the padding does not count.
  friend bool operator==(const Raster& a, const Raster& b) {
    if (a.width_ != b.width_ || a.height_ != b.height_) return false;
    for (int y = 0; y < a.height_; ++y)
      if (!std::equal(a.row(y), a.row(y) + a.width_, b.row(y))) return false;
    return true;
  }

 private:
  static constexpr int kPadding = 16;
  void setSize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    stride_ = width_ >= 256 ? width_ + kPadding : width_;
  }

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<Pixel, PixelAllocator<Pixel>> pixels_;
};

}  // namespace tess
