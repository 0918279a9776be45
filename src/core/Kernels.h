#pragma once
// Row kernels shared by the scans, the drawing primitives and the cut-out: the per-pixel
// rules of Color.h applied to a run of pixels in memory, vectorised where the target has
// SSE2 (every x86-64) and plain loops elsewhere. Internal to the core and the image
// writers; the GUI does not need them. Every kernel reads and writes exactly p[0..n)
// (n <= 0 touches nothing).

#include <cstddef>

#include "core/Color.h"
#include "core/Raster.h"

namespace tess::kernels {

// Index of the first pixel of p[0..n) not similar to `ref`, or n when all are similar.
std::ptrdiff_t firstDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t);

// Index of the last pixel of p[0..n) not similar to `ref`, or -1 when all are similar.
std::ptrdiff_t lastDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t);

// Sets every pixel similar to `ref` to 0 (transparent black); returns how many.
std::size_t clearSimilar(Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t);

// True when every pixel has alpha 0xff.
bool allOpaque(const Pixel* p, std::ptrdiff_t n);

// dst[i] = src[i] with alpha 0xff. dst and src may be the same run, not otherwise overlap.
void copyOpaque(Pixel* dst, const Pixel* src, std::ptrdiff_t n);

// dst[i] = `color` blended at alpha/255 over src[i], per channel
// (src * (255 - alpha) + color * alpha + 127) / 255, alpha of the result 0xff.
// dst and src may be the same run, not otherwise overlap. alpha above 255 counts as 255.
void blendRow(Pixel* dst, const Pixel* src, std::ptrdiff_t n, Pixel color, unsigned alpha);

// The same kernels without SIMD, kept callable so the tests can hold the vector paths to
// them.
namespace scalar {
std::ptrdiff_t firstDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t);
std::ptrdiff_t lastDiffering(const Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t);
std::size_t clearSimilar(Pixel* p, std::ptrdiff_t n, Pixel ref, Thresholds t);
void blendRow(Pixel* dst, const Pixel* src, std::ptrdiff_t n, Pixel color, unsigned alpha);
}  // namespace scalar

}  // namespace tess::kernels

namespace tess {

// True when some pixel has alpha other than 0xff (allOpaque over the rows): the image
// writers then keep an alpha channel.
bool hasTransparency(const Raster& img);

}  // namespace tess
