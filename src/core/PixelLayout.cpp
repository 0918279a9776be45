/*
 * Turns rows of raw image bytes into opaque Pixels. The constructor checks the layout once and
 * picks a conversion path; a layout it rejects stays Unsupported, and convert then writes nothing.
 * The masked paths look channels up in tables built by the constructor, so no division is left in
 * the pixel loop. convert checks no bounds: out must already be at least width wide and top + rows
 * high.
 */
#include "core/PixelLayout.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tess {

std::size_t rowBytes(const PixelLayout& layout, int width) {
  const int pad = layout.scanlinePad;
  if (width <= 0 || layout.bitsPerPixel <= 0 || pad <= 0 || pad % 8 != 0) return 0;
  const std::size_t bits = static_cast<std::size_t>(width) * layout.bitsPerPixel;
  // Rounds up to whole pads, then counts bytes: 3 pixels of 16 bits with a 32-bit pad give (48 +
  // 31) / 32 = 2 pads, 8 bytes.
  return (bits + pad - 1) / pad * (pad / 8);
}

namespace {

constexpr std::uint16_t swapBytes(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
constexpr std::uint32_t swapBytes(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// A mask of one run of at most 16 bits.
bool usableMask(std::uint32_t m) {
  // Must come first: countr_zero(0) is 32, and shifting a 32-bit value that far is undefined.
  if (m == 0) return false;
  const std::uint32_t run = m >> std::countr_zero(m);
  // A run of ones plus 1 shares no bit with itself: 0x3f & 0x40 is 0, while 5 & 6 leaves 4 and
  // shows a hole. The 16-bit limit also keeps a channel's table to 65536 entries at most.
  return (run & (run + 1)) == 0 && run <= 0xffffu;
}

}  // namespace

PixelConverter::PixelConverter(const PixelLayout& layout) : layout_(layout) {
  const std::uint32_t r = layout.redMask, g = layout.greenMask, b = layout.blueMask;
  const int bpp = layout.bitsPerPixel;
  if ((bpp != 16 && bpp != 32) || tess::rowBytes(layout, 1) == 0) return;
  if (!usableMask(r) || !usableMask(g) || !usableMask(b)) return;
  if ((r & g) || (r & b) || (g & b)) return;
  // A 16-bit word has no bits up there, so such a channel would lose part of its value.
  if (bpp == 16 && ((r | g | b) >> 16) != 0) return;
  swap_ = layout.msbFirst != (std::endian::native == std::endian::big);
  // With swapped bytes the same masks take the table path, since this one copies words as they
  // are.
  if (bpp == 32 && r == 0xff0000u && g == 0xff00u && b == 0xffu && !swap_) {
    kind_ = Kind::Opaque32;
    return;
  }
  const auto channel = [](std::uint32_t mask, int place) {
    Channel c;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    c.table.resize(c.max + 1);
    // Stored already shifted, so a pixel is just its three entries ORed: red 24 of 31 becomes 198
    // << 16, or 0xc60000.
    for (std::uint32_t v = 0; v <= c.max; ++v) c.table[v] = expandChannel(v, c.max) << place;
    return c;
  };
  red_ = channel(r, 16);
  green_ = channel(g, 8);
  blue_ = channel(b, 0);
  kind_ = bpp == 16 ? Kind::Masked16 : Kind::Masked32;
}

// Word size and swapping are template parameters, so neither is tested again for each pixel.
template <typename Word, bool Swap>
void PixelConverter::convertMasked(const std::uint8_t* src, int width, int rows, Raster& out,
                                   int top) const {
  const std::size_t stride = rowBytes(width);
  const Pixel* rt = red_.table.data();
  const Pixel* gt = green_.table.data();
  const Pixel* bt = blue_.table.data();
  const int rs = red_.shift, gs = green_.shift, bs = blue_.shift;
  const std::uint32_t rm = red_.max, gm = green_.max, bm = blue_.max;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = src + static_cast<std::size_t>(y) * stride;
    Pixel* d = out.row(top + y);
    for (int x = 0; x < width; ++x) {
      Word w;
      // memcpy because src need not be aligned for Word.
      std::memcpy(&w, s + static_cast<std::size_t>(x) * sizeof(Word), sizeof(Word));
      if constexpr (Swap) w = swapBytes(w);
      const std::uint32_t p = w;
      d[x] = kOpaque | rt[(p >> rs) & rm] | gt[(p >> gs) & gm] | bt[(p >> bs) & bm];
    }
  }
}

void PixelConverter::convert(const void* src, int width, int rows, Raster& out, int top) const {
  const auto* bytes = static_cast<const std::uint8_t*>(src);
  switch (kind_) {
    case Kind::Unsupported:
      return;
    case Kind::Opaque32: {
      // The pixels are ours already but for the alpha byte, which depth 24 leaves 0: set
      // on the way, so each pixel is read once.
      const std::size_t stride = rowBytes(width);
      for (int y = 0; y < rows; ++y) {
        const std::uint8_t* s = bytes + static_cast<std::size_t>(y) * stride;
        Pixel* d = out.row(top + y);
        int x = 0;
#if defined(__SSE2__)
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
        // Eight pixels per step with unaligned loads and stores; the loop below finishes the rest,
        // 3 of 19 for example, or the whole row without SSE2.
        for (; x + 8 <= width; x += 8) {
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(a, alpha));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 4), _mm_or_si128(b, alpha));
        }
#endif
        for (; x < width; ++x) {
          Pixel p;
          std::memcpy(&p, s + 4 * static_cast<std::size_t>(x), sizeof p);
          d[x] = p | kOpaque;
        }
      }
      return;
    }
    case Kind::Masked16:
      if (swap_)
        convertMasked<std::uint16_t, true>(bytes, width, rows, out, top);
      else
        convertMasked<std::uint16_t, false>(bytes, width, rows, out, top);
      return;
    case Kind::Masked32:
      if (swap_)
        convertMasked<std::uint32_t, true>(bytes, width, rows, out, top);
      else
        convertMasked<std::uint32_t, false>(bytes, width, rows, out, top);
      return;
  }
}

}  // namespace tess
