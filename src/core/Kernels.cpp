#include "core/Kernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TESS_KERNELS_SSE2 1
#else
#define TESS_KERNELS_SSE2 0
#endif

namespace tess::kernels {

namespace scalar {

std::ptrdiff_t firstDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t) {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    if (!similar(p[i], ref, t)) return i;
  }
  return std::max<std::ptrdiff_t>(n, 0);
}

std::ptrdiff_t lastDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t) {
  for (std::ptrdiff_t i = n - 1; i >= 0; --i) {
    if (!similar(p[i], ref, t)) return i;
  }
  return -1;
}

std::size_t clearSimilar(Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t) {
  std::size_t count = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    if (similar(p[i], ref, t)) {
      p[i] = 0;
      ++count;
    }
  }
  return count;
}

void blendRow(Pixel* dst, const Pixel* src, std::ptrdiff_t n, Pixel color, unsigned alpha) {
  const unsigned a = std::min(alpha, 255u);
  const unsigned ia = 255u - a;
  const unsigned kr = pixelRed(color) * a + 127u;
  const unsigned kg = pixelGreen(color) * a + 127u;
  const unsigned kb = pixelBlue(color) * a + 127u;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const Pixel s = src[i];
    dst[i] = rgb((pixelRed(s) * ia + kr) / 255u, (pixelGreen(s) * ia + kg) / 255u,
                 (pixelBlue(s) * ia + kb) / 255u);
  }
}

}  // namespace scalar

namespace {

#if TESS_KERNELS_SSE2
// The thresholds laid out as a pixel: blue, green, red bytes, and 0xff for alpha so that
// the alpha byte never counts.
inline __m128i thresholdVector(Thresholds t) {
  const Pixel v = 0xff000000u | (static_cast<Pixel>(t.r) << 16) | (static_cast<Pixel>(t.g) << 8) |
                  static_cast<Pixel>(t.b);
  return _mm_set1_epi32(static_cast<int>(v));
}

inline __m128i load(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The similarity rule on four pixels at once: per byte, by how much the channel's
// difference exceeds its threshold (saturated). A pixel differs exactly when one of its
// bytes is non-zero.
struct SimilarTest {
  __m128i ref;
  __m128i thr;
  SimilarTest(Pixel r, Thresholds t)
      : ref(_mm_set1_epi32(static_cast<int>(r))), thr(thresholdVector(t)) {}
  __m128i excess(__m128i v) const {
    const __m128i d = _mm_or_si128(_mm_subs_epu8(v, ref), _mm_subs_epu8(ref, v));
    return _mm_subs_epu8(d, thr);
  }
};

// Bit k set when pixel k of the four differs.
inline unsigned differMask(__m128i excess) {
  const __m128i same = _mm_cmpeq_epi32(excess, _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same))) & 0xfu;
}
inline bool anyNonZero(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xffff;
}
#endif

}  // namespace

std::ptrdiff_t firstDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t) {
  std::ptrdiff_t i = 0;
#if TESS_KERNELS_SSE2
  const SimilarTest st(ref, t);
  for (; i + 16 <= n; i += 16) {
    const __m128i e0 = st.excess(load(p + i));
    const __m128i e1 = st.excess(load(p + i + 4));
    const __m128i e2 = st.excess(load(p + i + 8));
    const __m128i e3 = st.excess(load(p + i + 12));
    if (anyNonZero(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3)))) {
      const __m128i e[4] = {e0, e1, e2, e3};
      for (int k = 0; k < 4; ++k) {
        if (const unsigned m = differMask(e[k])) return i + 4 * k + std::countr_zero(m);
      }
    }
  }
  for (; i + 4 <= n; i += 4) {
    if (const unsigned m = differMask(st.excess(load(p + i)))) return i + std::countr_zero(m);
  }
#endif
  if (i >= n) return std::max<std::ptrdiff_t>(n, 0);
  return i + scalar::firstDiffering(p + i, n - i, ref, t);
}

std::ptrdiff_t lastDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t) {
  std::ptrdiff_t end = n;  // p[end..n) is known to be similar
#if TESS_KERNELS_SSE2
  const SimilarTest st(ref, t);
  for (; end >= 16; end -= 16) {
    const Pixel* q = p + end - 16;
    const __m128i e0 = st.excess(load(q));
    const __m128i e1 = st.excess(load(q + 4));
    const __m128i e2 = st.excess(load(q + 8));
    const __m128i e3 = st.excess(load(q + 12));
    if (anyNonZero(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3)))) {
      const __m128i e[4] = {e0, e1, e2, e3};
      for (int k = 3; k >= 0; --k) {
        if (const unsigned m = differMask(e[k])) {
          return end - 16 + 4 * k + (std::bit_width(m) - 1);
        }
      }
    }
  }
  for (; end >= 4; end -= 4) {
    if (const unsigned m = differMask(st.excess(load(p + end - 4)))) {
      return end - 4 + (std::bit_width(m) - 1);
    }
  }
#endif
  return scalar::lastDiffering(p, end, ref, t);
}

std::size_t clearSimilar(Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t) {
  std::ptrdiff_t i = 0;
  std::size_t count = 0;
#if TESS_KERNELS_SSE2
  // Branch-free: every block is stored back, and the count is kept per lane (a similar
  // pixel's mask is -1, so subtracting it counts one) in chunks that cannot overflow.
  const SimilarTest st(ref, t);
  const __m128i zero = _mm_setzero_si128();
  while (i + 8 <= n) {
    const std::ptrdiff_t chunkEnd = i + std::min<std::ptrdiff_t>(n - i, std::ptrdiff_t{1} << 30);
    __m128i lanes = zero;
    for (; i + 8 <= chunkEnd; i += 8) {
      const __m128i v0 = load(p + i);
      const __m128i v1 = load(p + i + 4);
      const __m128i same0 = _mm_cmpeq_epi32(st.excess(v0), zero);
      const __m128i same1 = _mm_cmpeq_epi32(st.excess(v1), zero);
      store(p + i, _mm_andnot_si128(same0, v0));
      store(p + i + 4, _mm_andnot_si128(same1, v1));
      lanes = _mm_sub_epi32(_mm_sub_epi32(lanes, same0), same1);
    }
    alignas(16) std::uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), lanes);
    count += std::size_t{c[0]} + c[1] + c[2] + c[3];
  }
#endif
  if (i < n) count += scalar::clearSimilar(p + i, n - i, ref, t);
  return count;
}

bool allOpaque(const Pixel* p, std::ptrdiff_t n) {
  // AND of all pixels in blocks (the compiler vectorises the inner loop), early exit
  // between blocks.
  constexpr std::ptrdiff_t kBlock = 256;
  for (std::ptrdiff_t i = 0; i < n; i += kBlock) {
    const std::ptrdiff_t e = std::min(n, i + kBlock);
    Pixel acc = 0xffffffffu;
    for (std::ptrdiff_t j = i; j < e; ++j) acc &= p[j];
    if ((acc & kOpaque) != kOpaque) return false;
  }
  return true;
}

void copyOpaque(Pixel* dst, const Pixel* src, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) dst[i] = src[i] | kOpaque;
}

void blendRow(Pixel* dst, const Pixel* src, std::ptrdiff_t n, Pixel color, unsigned alpha) {
  std::ptrdiff_t i = 0;
#if TESS_KERNELS_SSE2
  const unsigned a = std::min(alpha, 255u);
  const __m128i vIa = _mm_set1_epi16(static_cast<short>(255u - a));
  // Per 16-bit lane, in memory order blue, green, red, alpha: color * a + 127.
  const auto k = [a](unsigned c) { return static_cast<short>(c * a + 127u); };
  const __m128i vK =
      _mm_setr_epi16(k(pixelBlue(color)), k(pixelGreen(color)), k(pixelRed(color)), 0,
                     k(pixelBlue(color)), k(pixelGreen(color)), k(pixelRed(color)), 0);
  const __m128i zero = _mm_setzero_si128();
  const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  // v <= 255 * 255 + 127 fits 16 bits, and v / 255 == (v * 0x8081) >> 23 for every
  // 16-bit v: the high half of the product, shifted by 7.
  const auto blend = [&](__m128i s) {
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, vIa), vK);
    return _mm_srli_epi16(_mm_mulhi_epu16(v, magic), 7);
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i s = load(src + i);
    const __m128i lo = blend(_mm_unpacklo_epi8(s, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(s, zero));
    store(dst + i, _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  if (i < n) scalar::blendRow(dst + i, src + i, n - i, color, alpha);
}

}  // namespace tess::kernels

namespace tess {

bool hasTransparency(const Raster& img) {
  for (int y = 0; y < img.height(); ++y) {
    if (!kernels::allOpaque(img.row(y), img.width())) return true;
  }
  return false;
}

}  // namespace tess
