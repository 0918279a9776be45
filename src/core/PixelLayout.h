#pragma once
// Screen pixels as the X server hands them out (a ZPixmap image of the root window) turned
// into our Pixel. No X headers here: the reader passes what the server's setup and the
// root visual say, and the tests pass tables of their own.
//
//   depth 24: 32 bits per pixel, masks 0xff0000 0xff00 0xff (only the alpha byte to set)
//   depth 30: 32 bits per pixel, masks 0x3ff00000 0xffc00 0x3ff (10 bits a channel)
//   depth 16: 16 bits per pixel, masks 0xf800 0x7e0 0x1f (RGB565), rows padded to 32 bits

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Raster.h"

namespace tess {

struct PixelLayout {
  int bitsPerPixel = 32;
  int scanlinePad = 32;  // each row starts on a multiple of this many bits
  std::uint32_t redMask = 0xff0000u;
  std::uint32_t greenMask = 0xff00u;
  std::uint32_t blueMask = 0xffu;
  bool msbFirst = false;  // the server's image byte order
};

// Bytes from one row to the next for `width` pixels: RGB565 1919 pixels wide takes 3838
// bytes, 3840 with a 32-bit pad. 0 without a pad of whole bytes.
std::size_t rowBytes(const PixelLayout& layout, int width);

// The 8 bits a screenshot tool gives a channel value v of `max` (2^bits - 1): the X server's
// 16-bit colour for it, v * 65535 / max, cut to its top 8 bits. At 16 bits a pixel red 24
// of 31 is 198 (as `import -window root` and xwd show it; 24 * 255 / 31 rounded would be
// 197), and at 30 bits every 8-bit value a client wrote comes back as it was, whether it
// was widened by repeating its top bits (200 -> 803) or by shifting (200 -> 800).
constexpr unsigned expandChannel(unsigned v, unsigned max) {
  return static_cast<unsigned>((static_cast<std::uint64_t>(v) * 65535u / max) >> 8);
}

class PixelConverter {
 public:
  explicit PixelConverter(const PixelLayout& layout);

  // False for what we do not convert: 24 bits per pixel packed, palettes (no masks),
  // masks that overlap, have holes or are wider than 16 bits.
  bool supported() const { return kind_ != Kind::Unsupported; }
  std::size_t rowBytes(int width) const { return tess::rowBytes(layout_, width); }

  // Rows of `width` pixels from `src` (rowBytes(width) apart) into out's rows from `top`
  // on, opaque.
  void convert(const void* src, int width, int rows, Raster& out, int top) const;

 private:
  enum class Kind { Unsupported, Opaque32, Masked16, Masked32 };
  template <typename Word, bool Swap>
  void convertMasked(const std::uint8_t* src, int width, int rows, Raster& out, int top) const;

  PixelLayout layout_;
  Kind kind_ = Kind::Unsupported;
  bool swap_ = false;  // the server's byte order is not ours
  struct Channel {
    int shift = 0;
    std::uint32_t max = 0;
    std::vector<Pixel> table;  // channel value -> its 8 bits in place in a Pixel
  };
  Channel red_, green_, blue_;
};

}  // namespace tess
