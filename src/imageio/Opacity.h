#pragma once

#include <algorithm>
#include <cstddef>

#include "Color.h"
#include "Raster.h"

namespace tess {

// True when some pixel is not fully opaque: then formats that can carry alpha must.
inline bool hasTransparency(const Raster& img) {
  const std::size_t n =
      static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height());
  return std::any_of(img.data(), img.data() + n, [](Pixel p) { return pixelAlpha(p) != 0xff; });
}

}  // namespace tess
