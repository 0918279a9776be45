/*
 * Checks MeasureScan, which starts at a cursor pixel and finds how far similar pixels run left,
 * right, up and down. A slow reference walks the same four directions through at(), and a seeded
 * random test compares the two. A table of hand-worked pictures and a list of outside points fix
 * the expected bounds without the reference. Bounds are half-open throughout: XMax and YMax are
 * one past the last similar pixel.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Pictures.h"
#include "core/Scan.h"

namespace tess {
namespace {

using test::grey;
using test::kBlack;
using test::kWhite;
using test::th;

// The scan rule, one pixel at a time through at().
Bounds referenceMeasure(const Raster& src, int X, int Y, int W, int H, Thresholds t) {
  // Clamped before the outside test, so a negative W becomes 0 and leaves no valid point, and at()
  // is never asked for a pixel beyond the picture.
  W = std::clamp(W, 0, src.width());
  H = std::clamp(H, 0, src.height());
  // The empty result sits at the cursor as given, not moved into the picture: (-1, 5) gives {-1,
  // 5, -1, 5}.
  if (X < 0 || Y < 0 || X >= W || Y >= H) return {X, Y, X, Y};
  const Pixel c = src.at(X, Y);
  // Starts as the whole scan area; a side moves in only when its loop meets a dissimilar pixel, so
  // a run that reaches the edge keeps 0, W or H.
  Bounds b{0, 0, W, H};
  for (int i = Y - 1; i >= 0; --i) {
    if (!similar(src.at(X, i), c, t)) {
      // The stopping pixel is outside the run, hence i + 1 here and plain i for the far sides. A
      // run over columns 4..9 stops at 3 and 10, giving XMin 4 and XMax 10.
      b.YMin = i + 1;
      break;
    }
  }
  for (int i = Y + 1; i < H; ++i) {
    if (!similar(src.at(X, i), c, t)) {
      b.YMax = i;
      break;
    }
  }
  for (int i = X - 1; i >= 0; --i) {
    if (!similar(src.at(i, Y), c, t)) {
      b.XMin = i + 1;
      break;
    }
  }
  for (int i = X + 1; i < W; ++i) {
    if (!similar(src.at(i, Y), c, t)) {
      b.XMax = i;
      break;
    }
  }
  return b;
}

struct MeasureCase {
  const char* what;
  Raster pic;
  int X, Y;
  Thresholds t;
  Bounds expected;
};

// A 40 by 30 white picture with the given rectangles in black.
Raster withBlack(std::initializer_list<Rect> rects) {
  Raster pic(40, 30, kWhite);
  for (const Rect& r : rects) pic.fill(r, kBlack);
  return pic;
}

TEST(MeasureScan, Table) {
  // Scanned from (4, 4) with thresholds of 10, the left and down neighbours still join and the run
  // goes on to the edges, 0 and 9. The right and up ones stop it, at XMax 5 and YMin 4.
  Raster thresholdEdge(9, 9, grey(100));
  thresholdEdge.set(3, 4, rgb(110, 100, 100));  // left: red +10
  thresholdEdge.set(5, 4, rgb(100, 111, 100));  // right: green +11
  thresholdEdge.set(4, 3, rgb(100, 100, 89));   // up: blue -11
  thresholdEdge.set(4, 5, rgb(100, 100, 90));   // down: blue -10
  Raster alphaOnly(12, 8, 0x00336699u);
  alphaOnly.fill({0, 0, 12, 4}, 0xff336699u);
  // The second fill also covers the top right corner. From (2, 5) the blue step ends the run at
  // column 6 and the red one at row 2.
  Raster offByOne(10, 10, rgb(20, 30, 40));
  offByOne.fill({6, 0, 10, 10}, rgb(20, 30, 41));
  offByOne.fill({0, 0, 10, 2}, rgb(21, 30, 40));

  MeasureCase cases[] = {
      {"uniform picture measures W by H", Raster(40, 30, grey(77)), 13, 17, th(0), {0, 0, 40, 30}},
      {"uniform, cursor at top-left", Raster(40, 30, grey(77)), 0, 0, th(0), {0, 0, 40, 30}},
      {"uniform, cursor at bottom-right", Raster(40, 30, grey(77)), 39, 29, th(0), {0, 0, 40, 30}},
      {"lone pixel", withBlack({{12, 9, 13, 10}}), 12, 9, th(0), {12, 9, 13, 10}},
      {"run 4..9, cursor at its start", withBlack({{4, 3, 10, 4}}), 4, 3, th(0), {4, 3, 10, 4}},
      {"run 4..9, cursor inside", withBlack({{4, 3, 10, 4}}), 7, 3, th(0), {4, 3, 10, 4}},
      {"run 4..9, cursor at its end", withBlack({{4, 3, 10, 4}}), 9, 3, th(0), {4, 3, 10, 4}},
      {"run reaching the left edge", withBlack({{0, 5, 6, 6}}), 2, 5, th(0), {0, 5, 6, 6}},
      {"run reaching the right edge", withBlack({{30, 5, 40, 6}}), 33, 5, th(0), {30, 5, 40, 6}},
      {"run reaching the top edge", withBlack({{8, 0, 9, 7}}), 8, 3, th(0), {8, 0, 9, 7}},
      {"run reaching the bottom edge", withBlack({{8, 20, 9, 30}}), 8, 25, th(0), {8, 20, 9, 30}},
      {"column 0 with column 1 dissimilar",
       withBlack({{0, 0, 1, 30}}),
       0,
       12,
       th(0),
       {0, 0, 1, 30}},
      {"last column with the one before dissimilar",
       withBlack({{39, 0, 40, 30}}),
       39,
       12,
       th(0),
       {39, 0, 40, 30}},
      {"row 0 with row 1 dissimilar", withBlack({{0, 0, 40, 1}}), 20, 0, th(0), {0, 0, 40, 1}},
      {"thresholds 0: one step of blue stops the run", offByOne, 2, 5, th(0), {0, 2, 6, 10}},
      {"thresholds 0: one step of red stops the run", offByOne, 2, 2, th(0), {0, 2, 6, 10}},
      {"thresholds 1 join them", offByOne, 2, 5, th(1), {0, 0, 10, 10}},
      {"thresholds 255: everything is similar",
       withBlack({{4, 3, 10, 4}, {20, 20, 21, 21}}),
       20,
       20,
       th(255),
       {0, 0, 40, 30}},
      {"difference equal to the threshold is similar, one more is not",
       thresholdEdge,
       4,
       4,
       th(10, 10, 10),
       {0, 4, 5, 9}},
      {"alpha is ignored", alphaOnly, 5, 2, th(0), {0, 0, 12, 8}},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MeasureScan(c.pic, c.X, c.Y, c.pic.width(), c.pic.height(), c.t), c.expected);
  }
}

TEST(MeasureScan, BoundsAndOutsidePoints) {
  const Raster pic(40, 30, grey(9));
  // W and H bound the scan...
  EXPECT_EQ(MeasureScan(pic, 5, 5, 20, 10, th(0)), (Bounds{0, 0, 20, 10}));
  // ...and are clipped to the picture.
  EXPECT_EQ(MeasureScan(pic, 5, 5, 4000, 3000, th(0)), (Bounds{0, 0, 40, 30}));
  // Points outside give the empty result.
  const struct {
    // {25, 5, 20, 10} lies inside the 40 by 30 picture but past W, so the limits passed in decide,
    // not only the picture.
    int X, Y, W, H;
  } outside[] = {{-1, 5, 40, 30}, {5, -1, 40, 30}, {40, 5, 40, 30}, {5, 30, 40, 30},
                 {25, 5, 20, 10}, {5, 5, 0, 30},   {5, 5, -3, 30},  {-100000, 9, 40, 30}};
  for (const auto& o : outside) {
    // With thresholds of 255 no colour can stop a run, so an empty result can only come from the
    // position.
    EXPECT_EQ(MeasureScan(pic, o.X, o.Y, o.W, o.H, th(255)), (Bounds{o.X, o.Y, o.X, o.Y}))
        << o.X << "," << o.Y << " in " << o.W << "x" << o.H;
  }
  EXPECT_EQ(MeasureScan(Raster(), 0, 0, 10, 10, th(0)), (Bounds{0, 0, 0, 0}));
}

TEST(MeasureScan, MatchesPixelByPixelRule) {
  // Widths around the 4- and 16-pixel blocks of the row kernels.
  std::mt19937 rng(2024);
  // Drawn as int and then narrowed, because the standard distribution does not support 8-bit
  // types; 0 to 20 fits.
  std::uniform_int_distribution<int> tpick(0, 20);
  for (int w : {1, 2, 3, 4, 5, 15, 16, 17, 31, 33, 64, 70}) {
    for (int h : {1, 2, 7, 19}) {
      const Raster pic = test::randomPicture(rng, w, h);
      for (int k = 0; k < 30; ++k) {
        const int X = std::uniform_int_distribution<int>(0, w - 1)(rng);
        const int Y = std::uniform_int_distribution<int>(0, h - 1)(rng);
        const Thresholds t{static_cast<std::uint8_t>(tpick(rng)),
                           static_cast<std::uint8_t>(tpick(rng)),
                           static_cast<std::uint8_t>(tpick(rng))};
        ASSERT_EQ(MeasureScan(pic, X, Y, w, h, t), referenceMeasure(pic, X, Y, w, h, t))
            << w << "x" << h << " at " << X << "," << Y;
      }
    }
  }
}

}  // namespace
}  // namespace tess
