// Saved files read back by decoders that are not ours (PIL, ImageMagick).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "TestSupport.h"
#include "imageio/ImageFile.h"

namespace tess {
namespace {

using test::Decoded;
using test::decodeIndependently;
#ifndef _WIN32
using test::identify;
#endif
using test::listDir;
using test::rgbaPixels;
using test::ScratchDir;

constexpr Pixel kWhite = rgb(255, 255, 255);
constexpr Pixel kClear = 0x00000000u;

// The cut-out of a black 5x3 block.
Raster blackBlock() { return Raster(5, 3, rgb(0, 0, 0)); }

// Cut a little generously: some of the white background came along.
Raster blackBlockOnWhite() {
  Raster r = blackBlock();
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 2}, {2, 1}}) r.set(x, y, kWhite);
  return r;
}

// The same with the background made transparent.
Raster blackBlockOnClear() {
  Raster r = blackBlock();
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 2}, {2, 1}}) r.set(x, y, kClear);
  return r;
}

// Alpha at the edges of its range, and colour under zero alpha: premultiplying,
// compositing or rounding would change some of these.
Raster alphaRamp() {
  Raster r(6, 2);
  const Pixel px[] = {0x00123456, 0x01ff0000, 0x7f00ff00, 0x800000ff, 0xfe808080, 0xff010203,
                      0x00000000, 0x10fffffe, 0xff000000, 0x40abcdef, 0x00ffffff, 0xc0102030};
  for (int i = 0; i < 12; ++i) r.set(i % 6, i / 6, px[i]);
  return r;
}

// Every pixel different in every channel, so swapped channels or flipped rows show.
Raster gradient(int w, int h, bool withAlpha = false) {
  Raster r(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = rgb(10 + 37 * x, 20 + 53 * y, 30 + 11 * (x + y));
      r.set(x, y,
            withAlpha ? (p & 0x00ffffffu) | static_cast<Pixel>(40 * (x + 2 * y) % 256) << 24 : p);
    }
  return r;
}

struct LosslessCase {
  const char* name;
  const char* file;
  Raster image;
  const char* pilFormat;
  const char* mode;  // RGB: written without alpha; RGBA: with
  int bmpBits;       // 0 when not BMP
};

void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }

class Lossless : public testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, ReadBackExactlyByAnotherDecoder) {
  const LosslessCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir / c.file;
  saveImageFile(c.image, path);

  const Decoded d = decodeIndependently(path);
  EXPECT_EQ(d.format, c.pilFormat);
  EXPECT_EQ(d.mode, c.mode);
  EXPECT_EQ(d.width, c.image.width());
  EXPECT_EQ(d.height, c.image.height());
  EXPECT_EQ(d.pixels, rgbaPixels(c.image));

#ifndef _WIN32
  // ImageMagick agrees on the size and on whether there is transparency.
  const bool opaque = std::string(c.mode) == "RGB";
  EXPECT_EQ(identify(path, "%w %h %[opaque]"), std::to_string(c.image.width()) + " " +
                                                   std::to_string(c.image.height()) +
                                                   (opaque ? " true" : " false"));
#endif

  if (c.bmpBits) {
    const std::string bytes = test::readFile(path);
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8,
              c.bmpBits);
  }
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Lossless,
    testing::Values(
        LosslessCase{"PngBlack", "cut.png", blackBlock(), "PNG", "RGB", 0},
        LosslessCase{"PngBlackOnWhite", "cut.png", blackBlockOnWhite(), "PNG", "RGB", 0},
        LosslessCase{"PngBlackOnClear", "cut.png", blackBlockOnClear(), "PNG", "RGBA", 0},
        LosslessCase{"PngAlphaRamp", "ramp.PNG", alphaRamp(), "PNG", "RGBA", 0},
        LosslessCase{"PngGradient", "g.Png", gradient(7, 4), "PNG", "RGB", 0},
        LosslessCase{"BmpBlack", "cut.bmp", blackBlock(), "BMP", "RGB", 24},
        LosslessCase{"BmpBlackOnWhite", "cut.bmp", blackBlockOnWhite(), "BMP", "RGB", 24},
        LosslessCase{"BmpBlackOnClear", "cut.bmp", blackBlockOnClear(), "BMP", "RGBA", 32},
        LosslessCase{"BmpAlphaRamp", "ramp.BMP", alphaRamp(), "BMP", "RGBA", 32},
        LosslessCase{"BmpGradientAlpha", "g.bmp", gradient(3, 5, true), "BMP", "RGBA", 32},
        // Row padding of 0, 3, 2 and 1 bytes.
        LosslessCase{"BmpWidth4", "w4.bmp", gradient(4, 3), "BMP", "RGB", 24},
        LosslessCase{"BmpWidth1", "w1.bmp", gradient(1, 3), "BMP", "RGB", 24},
        LosslessCase{"BmpWidth2", "w2.bmp", gradient(2, 3), "BMP", "RGB", 24},
        LosslessCase{"BmpWidth7", "w7.Bmp", gradient(7, 2), "BMP", "RGB", 24},
        // A format Qt writes for us.
        LosslessCase{"Ppm", "g.ppm", gradient(6, 5), "PPM", "RGB", 0}),
    [](const testing::TestParamInfo<LosslessCase>& i) { return std::string(i.param.name); });

// Transparent 0x00000000 must come out black, not composed over white; half-transparent
// red and blue keep their full colour, not premultiplied towards black.
Raster quadrants() {
  Raster r(32, 32, kWhite);
  r.fill({0, 0, 16, 16}, kClear);
  r.fill({0, 16, 16, 32}, 0x80ff0000u);
  r.fill({16, 16, 32, 32}, 0x400000ffu);
  return r;
}

// True when every pixel within r of (x, y) has the colour of (x, y), alpha aside.
bool sameColourAround(const Raster& img, int x, int y, int r) {
  const Pixel colour = img.at(x, y) & 0x00ffffffu;
  for (int v = std::max(0, y - r); v <= std::min(img.height() - 1, y + r); ++v)
    for (int u = std::max(0, x - r); u <= std::min(img.width() - 1, x + r); ++u)
      if ((img.at(u, v) & 0x00ffffffu) != colour) return false;
  return true;
}

struct JpegCase {
  const char* file;
  Raster image;
};

void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.file; }

class Jpeg : public testing::TestWithParam<JpegCase> {};

TEST_P(Jpeg, DropsAlphaKeepingColourAtQuality75) {
  const JpegCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir / c.file;
  saveImageFile(c.image, path);

  const Decoded d = decodeIndependently(path);
  EXPECT_EQ(d.format, "JPEG");
  EXPECT_EQ(d.mode, "RGB");
  ASSERT_EQ(d.width, c.image.width());
  ASSERT_EQ(d.height, c.image.height());
  // JPEG blurs colour edges (chroma is kept at half resolution); judge the pixels away
  // from them.
  ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(c.image.width() * c.image.height()));
  for (int y = 0; y < c.image.height(); ++y)
    for (int x = 0; x < c.image.width(); ++x) {
      if (!sameColourAround(c.image, x, y, 4)) continue;
      const test::Rgba got = d.pixels[static_cast<std::size_t>(y * c.image.width() + x)];
      const test::Rgba want = test::rgbaOf(c.image.at(x, y));
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_NEAR(got[ch], want[ch], 8) << "at " << x << "," << y << " channel " << ch;
    }

  // libjpeg's standard tables scaled to quality 75 start 8 (luma) and 9 (chroma); quality
  // 50 would give 16 and 17, 90 gives 3 and 3.
  const QJsonObject q = d.json["quantization"].toObject();
  EXPECT_EQ(q["0"][0].toInt(), 8);
  EXPECT_EQ(q["1"][0].toInt(), 9);
#ifndef _WIN32
  EXPECT_EQ(identify(path, "%m %w %h"),
            "JPEG " + std::to_string(c.image.width()) + " " + std::to_string(c.image.height()));
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, Jpeg,
                         testing::Values(JpegCase{"quadrants.jpg", quadrants()},
                                         JpegCase{"cut.JPEG", blackBlockOnClear()}));

}  // namespace
}  // namespace tess
