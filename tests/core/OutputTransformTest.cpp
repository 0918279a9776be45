#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pictures.h"
#include "core/OutputTransform.h"

namespace tess {
namespace {

// Pixels named by letters: 'a' is rgb('a', 0, 0) and so on.
constexpr Pixel letter(char c) { return rgb(static_cast<unsigned>(c), 0, 0); }

// The picture as rows of letters: "da/eb/fc".
std::string letters(const Raster& r) {
  std::string s;
  for (int y = 0; y < r.height(); ++y) {
    if (y) s += '/';
    for (int x = 0; x < r.width(); ++x) s += static_cast<char>((r.at(x, y) >> 16) & 0xff);
  }
  return s;
}

// The output's buffer "abc/def" as a compositor may lay it out: rows padded past the
// picture with junk, the top row first or (yInvert) last, and the unused byte of every
// pixel anything at all.
struct Buffer {
  static constexpr int kWidth = 3, kHeight = 2, kStride = 5;  // in pixels
  std::vector<Pixel> words = std::vector<Pixel>(kStride * kHeight, 0x00123456u);
  Buffer(bool bottomUp) {
    const char* rows[] = {"abc", "def"};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        words[(bottomUp ? kHeight - 1 - y : y) * kStride + x] =
            (letter(rows[y][x]) & 0x00ffffffu) | (Pixel(0x11 * (x + 3 * y)) << 24);
  }
};

TEST(OutputTransform, EachTransformIsUndone) {
  // What the monitor shows when its buffer holds a b c over d e f: the compositor turned
  // the picture counter-clockwise (after mirroring it, for the flipped ones), so the
  // picture is the buffer turned back clockwise, then mirrored.
  const struct {
    int transform;
    const char* upright;
  } cases[] = {
      {0, "abc/def"}, {1, "da/eb/fc"}, {2, "fed/cba"}, {3, "cf/be/ad"},
      {4, "cba/fed"}, {5, "ad/be/cf"}, {6, "def/abc"}, {7, "fc/eb/da"},
  };
  for (const auto& c : cases) {
    for (bool yInvert : {false, true}) {
      SCOPED_TRACE("transform " + std::to_string(c.transform) +
                   (yInvert ? ", bottom row first" : ""));
      const Buffer b(yInvert);
      Raster out(7, 7, test::kWhite);  // a picture of another size from before
      copyUpright(b.words.data(), Buffer::kWidth, Buffer::kHeight,
                  Buffer::kStride * static_cast<std::ptrdiff_t>(sizeof(Pixel)), yInvert,
                  outputTransformFrom(c.transform), out);
      EXPECT_EQ(letters(out), c.upright);
      for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) EXPECT_EQ(out.at(x, y) >> 24, 0xffu);
    }
  }
  EXPECT_EQ(outputTransformFrom(8), OutputTransform::Normal);
  EXPECT_EQ(outputTransformFrom(-1), OutputTransform::Normal);
}

// Larger than a tile of the copy and no multiple of it, so that its edges show: a turn
// and its inverse give the picture back, and two quarter turns make a half turn.
TEST(OutputTransform, TurnsComposeOnPicturesLargerThanATile) {
  const Raster pic = test::coordinatePicture(203, 131);
  const auto upright = [](const Raster& in, OutputTransform t) {
    Raster out;
    copyUpright(in.data(), in.width(), in.height(),
                in.stride() * static_cast<std::ptrdiff_t>(sizeof(Pixel)), false, t, out);
    return out;
  };
  using T = OutputTransform;
  const struct {
    T first, second;
  } inverses[] = {{T::Rotate90, T::Rotate270},   {T::Rotate270, T::Rotate90},
                  {T::Rotate180, T::Rotate180},  {T::Flipped, T::Flipped},
                  {T::Flipped90, T::Flipped90},  {T::Flipped180, T::Flipped180},
                  {T::Flipped270, T::Flipped270}};
  for (const auto& c : inverses) {
    SCOPED_TRACE(static_cast<int>(c.first));
    const Raster once = upright(pic, c.first);
    EXPECT_EQ(once.width(), swapsSides(c.first) ? pic.height() : pic.width());
    EXPECT_EQ(upright(once, c.second), pic);
  }
  EXPECT_EQ(upright(upright(pic, T::Rotate90), T::Rotate90), upright(pic, T::Rotate180));
  // The compositor mirrors, then turns: undone, the turn goes first.
  EXPECT_EQ(upright(upright(pic, T::Rotate90), T::Flipped), upright(pic, T::Flipped90));
}

}  // namespace
}  // namespace tess
