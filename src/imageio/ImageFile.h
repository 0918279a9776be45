#pragma once
// Saving a cut-out as PNG, JPEG, BMP or another format Qt can write. A save either
// replaces the file completely or leaves it (and its folder) exactly as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Raster.h"
#include "imageio/SaveError.h"

namespace tess {

// Writes img (alpha meaningful: 0 = fully transparent) to path; the format follows the
// extension, case-insensitive:
//   .png         RGBA when any pixel is not opaque, else RGB
//   .jpg .jpeg   quality 75; alpha dropped, colour channels kept as they are (so a
//                transparent 0x00000000 pixel comes out black, not white)
//   .bmp         encodeBmp
//   others       whatever QImageWriter can write (e.g. .ppm), alpha as that format allows;
//                .ico and .cur only up to 256 x 256 (refused rather than shrunk)
// The file is encoded in memory first, then written to a temporary file in the target
// folder and renamed into place; on any failure nothing is left behind.
void saveImageFile(const Raster& img, const std::string& path);

// The bytes saveImageFile would write to path, without touching the disk. Throws
// SaveError as saveImageFile does.
std::vector<std::uint8_t> encodeImage(const Raster& img, const std::string& path);

// True when the extension names a format we can write. Cheap; creates nothing.
bool canWriteFormat(const std::string& path);

// BMP bytes: 24 bits per pixel (BITMAPINFOHEADER, rows padded to 4 bytes) when every
// pixel is opaque, else 32 bits per pixel with alpha (BITMAPV5HEADER, BI_BITFIELDS), which
// is the layout that browsers, PIL, ImageMagick and Qt read alpha from. Bottom-up rows.
// Throws SaveError for an empty image or one too large for the format's 4 GiB limit.
std::vector<std::uint8_t> encodeBmp(const Raster& img);

}  // namespace tess
