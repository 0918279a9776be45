// Our own BMP writer: Qt's always writes 24 bits and drops alpha.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/Color.h"
#include "core/Kernels.h"
#include "imageio/ImageFile.h"

namespace tess {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kV5HeaderSize = 124;   // BITMAPV5HEADER
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kLcsSrgb = 0x73524742;   // 'sRGB'
constexpr std::uint32_t kLcsGmImages = 4;        // perceptual intent
constexpr std::uint32_t kPixelsPerMeter = 2835;  // 72 dpi

class Out {
 public:
  explicit Out(std::uint8_t* p) : p_(p) {}
  void u16(std::uint32_t v) {
    *p_++ = static_cast<std::uint8_t>(v);
    *p_++ = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xffffu);
    u16(v >> 16);
  }
  void zeros(std::size_t n) { p_ = std::fill_n(p_, n, std::uint8_t{0}); }

 private:
  std::uint8_t* p_;
};

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Raster& img) {
  if (img.isEmpty()) throw SaveError("nothing to save: the image is empty");

  const bool alpha = hasTransparency(img);
  const std::uint64_t width = static_cast<std::uint64_t>(img.width());
  const std::uint64_t height = static_cast<std::uint64_t>(img.height());
  const std::uint64_t rowBytes = alpha ? width * 4 : (width * 3 + 3) / 4 * 4;
  const std::uint32_t headerSize = alpha ? kV5HeaderSize : kInfoHeaderSize;
  const std::uint64_t pixelOffset = kFileHeaderSize + headerSize;
  const std::uint64_t imageBytes = rowBytes * height;
  const std::uint64_t fileBytes = pixelOffset + imageBytes;
  if (fileBytes > std::numeric_limits<std::uint32_t>::max())
    throw SaveError("the image is too large for the BMP format (4 GB at most)");

  std::vector<std::uint8_t> bytes(fileBytes);  // zeroed: row padding and reserved fields
  Out out(bytes.data());
  out.u16('B' | ('M' << 8));
  out.u32(static_cast<std::uint32_t>(fileBytes));
  out.u32(0);
  out.u32(static_cast<std::uint32_t>(pixelOffset));

  out.u32(headerSize);
  out.u32(static_cast<std::uint32_t>(width));
  out.u32(static_cast<std::uint32_t>(height));  // positive: bottom-up rows
  out.u16(1);                                   // planes
  out.u16(alpha ? 32 : 24);
  out.u32(alpha ? kBiBitfields : kBiRgb);
  out.u32(static_cast<std::uint32_t>(imageBytes));
  out.u32(kPixelsPerMeter);
  out.u32(kPixelsPerMeter);
  out.u32(0);  // colours used
  out.u32(0);  // important colours
  if (alpha) {
    out.u32(0x00ff0000u);  // red mask
    out.u32(0x0000ff00u);
    out.u32(0x000000ffu);
    out.u32(0xff000000u);  // alpha mask
    out.u32(kLcsSrgb);
    out.zeros(36 + 12);  // endpoints and gamma: unused with sRGB
    out.u32(kLcsGmImages);
    out.zeros(12);  // profile offset, profile size, reserved
  }

  for (int y = 0; y < img.height(); ++y) {
    const Pixel* src = img.row(y);
    std::uint8_t* dst =
        bytes.data() + pixelOffset + static_cast<std::uint64_t>(img.height() - 1 - y) * rowBytes;
    for (int x = 0; x < img.width(); ++x) {
      const Pixel p = src[x];
      *dst++ = pixelBlue(p);
      *dst++ = pixelGreen(p);
      *dst++ = pixelRed(p);
      if (alpha) *dst++ = pixelAlpha(p);
    }
  }
  return bytes;
}

}  // namespace tess
