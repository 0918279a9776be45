/*
 * Checks the raster drawing calls for lines, rectangle outlines, blending, copying and magnifying,
 * pixel by pixel, against slow reference versions written here. A typical test draws on a plain
 * raster, has the reference build the expected raster, and compares the two. The rectangle
 * returned by the call is held to the box of changed pixels, or to a literal one. The references
 * do their position arithmetic wide or on small coordinates, so cases at the limits of int use
 * either the magnifier's wide reference or hand-worked results. Random rounds use fixed seeds, so
 * their sequence repeats from run to run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <utility>
#include <vector>

#include "Pictures.h"
#include "core/Draw.h"

namespace tess {
namespace {

using test::changedBox;
using test::kBlack;
using test::kWhite;

// Pen and background must differ: the tests find drawn pixels by their colour, and a pen equal to
// the background would leave nothing to find.
constexpr Pixel kPen = rgb(255, 0, 0);
constexpr Pixel kBg = rgb(0, 0, 255);

// Textbook incremental Bresenham, the end point left out, on unbounded coordinates.
std::vector<std::pair<long long, long long>> referenceLine(long long x0, long long y0, long long x1,
                                                           long long y1) {
  // The error term d starts at 2*minor - major, and d >= 0 steps the minor axis, so a tie steps at
  // once. For (1,1)-(3,2), dx is 2, dy is 1 and d starts at 0: (1,1) is stored, y becomes 2 and d
  // becomes -2, then (2,2) is stored and the loop ends before (3,2).
  std::vector<std::pair<long long, long long>> pts;
  const long long dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const long long sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  // Exact diagonals count as x-major. A zero-length line also lands here with dx 0, so the loop
  // does not run and no point is stored.
  if (dx >= dy) {
    long long d = 2 * dy - dx, y = y0;
    for (long long i = 0; i < dx; ++i) {
      pts.emplace_back(x0 + sx * i, y);
      if (d >= 0) {
        y += sy;
        d -= 2 * dx;
      }
      d += 2 * dy;
    }
  } else {
    long long d = 2 * dx - dy, x = x0;
    for (long long i = 0; i < dy; ++i) {
      pts.emplace_back(x, y0 + sy * i);
      if (d >= 0) {
        x += sx;
        d -= 2 * dy;
      }
      d += 2 * dx;
    }
  }
  return pts;
}

Raster plot(int w, int h, const std::vector<std::pair<long long, long long>>& pts) {
  Raster r(w, h, kBg);
  for (const auto& [x, y] : pts) {
    // The bounds are tested on the wide values, before the casts. Casting first could wrap a far
    // point onto the raster.
    if (x >= 0 && y >= 0 && x < w && y < h) r.set(static_cast<int>(x), static_cast<int>(y), kPen);
  }
  return r;
}

// Draws the line on a w by h raster and holds it to the reference; the returned
// rectangle must be the box of the changed pixels.
void expectLine(int w, int h, int x0, int y0, int x1, int y1) {
  SCOPED_TRACE(testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") on "
                                  << w << "x" << h);
  Raster r(w, h, kBg);
  const Rect changed = drawLine(r, x0, y0, x1, y1, kPen);
  // The reference stores every point of the line, including those off the raster, so time and
  // memory grow with its length. Lines spanning the range of int therefore can't go through this
  // helper.
  const Raster expected = plot(w, h, referenceLine(x0, y0, x1, y1));
  EXPECT_TRUE(r == expected);
  EXPECT_EQ(changed, changedBox(Raster(w, h, kBg), r));
}

TEST(DrawLine, HorizontalAndVerticalLeaveOutTheEndPoint) {
  Raster r(20, 10, kBg);
  EXPECT_EQ(drawLine(r, 5, 3, 9, 3, kPen), (Rect{5, 3, 9, 4}));  // columns 5..8
  EXPECT_EQ(r.at(4, 3), kBg);
  EXPECT_EQ(r.at(8, 3), kPen);
  EXPECT_EQ(r.at(9, 3), kBg);

  const struct {
    int x0, y0, x1, y1;
    Rect changed;
  } cases[] = {
      {9, 3, 5, 3, {6, 3, 10, 4}},     // right to left: columns 6..9
      {4, 2, 4, 6, {4, 2, 5, 6}},      // rows 2..5
      {4, 6, 4, 2, {4, 3, 5, 7}},      // rows 3..6
      {7, 7, 7, 7, {}},                // zero length
      {-5, 3, 100, 3, {0, 3, 20, 4}},  // clipped both ends
      {19, 0, 20, 0, {19, 0, 20, 1}},  // the last column
      {20, 0, 19, 0, {}},              // starts outside, end point left out
      {3, -1, 9, -1, {}},
      {3, 10, 9, 10, {}},
      {-1, 0, -1, 10, {}},
      {INT_MAX, 3, INT_MIN, 3, {0, 3, 20, 4}},
      {5, INT_MIN, 5, INT_MAX, {5, 0, 6, 10}},
  };
  // A horizontal or vertical line is one pixel thick, so its changed rectangle holds exactly the
  // drawn pixels. Filling that rectangle gives the whole expected picture without the reference.
  for (const auto& c : cases) {
    Raster pic(20, 10, kBg);
    EXPECT_EQ(drawLine(pic, c.x0, c.y0, c.x1, c.y1, kPen), c.changed);
    Raster expected(20, 10, kBg);
    expected.fill(c.changed, kPen);
    EXPECT_TRUE(pic == expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
}

TEST(DrawLine, SlantedMatchesBresenham) {
  expectLine(40, 30, 2, 3, 30, 17);  // shallow
  expectLine(40, 30, 2, 3, 12, 28);  // steep
  expectLine(40, 30, 30, 17, 2, 3);  // backwards
  expectLine(40, 30, 0, 0, 30, 30);  // diagonal
  expectLine(40, 30, 0, 29, 39, 0);  // anti-diagonal
  expectLine(40, 30, 1, 1, 3, 2);    // a tie at the half step
  std::mt19937 rng(99);
  // The ranges reach well past the 40 by 30 raster on all four sides, so the rounds mix lines
  // inside, lines cut at one or both ends, and lines that miss.
  std::uniform_int_distribution<int> px(-30, 70), py(-30, 60);
  for (int i = 0; i < 4000; ++i) {
    expectLine(40, 30, px(rng), py(rng), px(rng), py(rng));
    // The EXPECT checks inside expectLine don't stop the test, so this ends it at the first bad
    // line instead of reporting thousands more.
    if (HasFailure()) return;
  }
}

TEST(DrawLine, FarOutsideCoordinates) {
  // Moderately far: the reference can still walk every step.
  expectLine(40, 30, -100000, -37, 100000, 41);
  expectLine(40, 30, 17, -90000, -5, 120000);
  expectLine(40, 30, 150000, 150001, -150000, -149999);

  // Very far: the same pixels as a short line of the same slope and step parity.
  const auto same = [](int x0, int y0, int x1, int y1, int a0, int b0, int a1, int b1) {
    Raster far(40, 30, kBg), near(40, 30, kBg);
    const Rect rf = drawLine(far, x0, y0, x1, y1, kPen);
    const Rect rn = drawLine(near, a0, b0, a1, b1, kPen);
    // Without this, two lines that both drew nothing would pass as equal.
    EXPECT_FALSE(rn.empty());
    EXPECT_EQ(rf, rn);
    EXPECT_TRUE(far == near) << x0 << "," << y0 << " - " << x1 << "," << y1;
  };
  // Both lines have slope 1/2 and start with d at 0, and the pattern of y steps repeats every two
  // columns. Each reaches x = 0 after an even number of steps, 1000000000 and 1000, so they are in
  // the same phase when they cross the raster.
  same(-1000000000, -500000000, 1000000000, 500000000, -1000, -500, 1000, 500);
  same(1000000000, 500000000, -1000000000, -500000000, 1000, 500, -1000, -500);
  same(-500000000, -1000000000, 500000000, 1000000000, -500, -1000, 500, 1000);
  same(INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX, -100, -100, 100, 100);

  // The extremes of int: no overflow, nothing outside touched.
  Raster r(40, 30, kBg);
  // dx is 2^32 - 1 and dy is 1, so d is 2 - dx + 2i at step i and first reaches 0 or more at i =
  // 2^31 - 1. The next point is the first on row 1, and its x is INT_MIN + 2^31 = 0. Column -1 is
  // still on row 0, so an error of one step would show in column 0.
  EXPECT_EQ(drawLine(r, INT_MIN, 0, INT_MAX, 1, kPen), (Rect{0, 1, 40, 2}));  // all row 1
  Raster row1(40, 30, kBg);
  row1.fill({0, 1, 40, 2}, kPen);
  EXPECT_TRUE(r == row1);

  Raster diag(40, 30, kBg);
  EXPECT_EQ(drawLine(diag, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kPen), (Rect{0, 0, 30, 30}));
  for (int k = 0; k < 30; ++k) EXPECT_EQ(diag.at(k, k), kPen);
  EXPECT_EQ(changedBox(Raster(40, 30, kBg), diag), (Rect{0, 0, 30, 30}));

  Raster none(40, 30, kBg);
  // On this line x + y is -1 at every step, so x and y are never both non-negative and it passes
  // just outside corner (0,0).
  EXPECT_TRUE(drawLine(none, INT_MAX, INT_MIN, INT_MIN, INT_MAX, kPen).empty());
  // The columns span the whole raster but the rows stay within -5..-3, so only the vertical clip
  // can reject this line.
  EXPECT_TRUE(drawLine(none, -1000000, -5, 1000000, -3, kPen).empty());
  EXPECT_TRUE(none == Raster(40, 30, kBg));
  Raster empty;
  EXPECT_TRUE(drawLine(empty, 0, 0, 10, 7, kPen).empty());
}

// The outline's pixels, on unbounded coordinates: columns l..r-1 and rows t..b-1 of the
// ordered corners, border only.
Raster referenceOutline(int w, int h, int x0, int y0, int x1, int y1) {
  Raster r(w, h, kBg);
  const int l = std::min(x0, x1), rr = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
  for (int y = t; y < b; ++y) {
    for (int x = l; x < rr; ++x) {
      // When the box is one pixel wide, l and rr - 1 are the same column, so every pixel counts as
      // border and is set once. Zero width or height leaves the loops empty.
      const bool border = x == l || x == rr - 1 || y == t || y == b - 1;
      if (border && r.contains(x, y)) r.set(x, y, kPen);
    }
  }
  return r;
}

TEST(DrawRectOutline, LeavesOutTheLargerColumnAndRow) {
  Raster r(60, 40, kBg);
  EXPECT_EQ(drawRectOutline(r, 10, 10, 50, 30, kPen), (Rect{10, 10, 50, 30}));
  EXPECT_EQ(r.at(10, 10), kPen);
  EXPECT_EQ(r.at(49, 29), kPen);
  EXPECT_EQ(r.at(50, 29), kBg);
  EXPECT_EQ(r.at(49, 30), kBg);
  EXPECT_EQ(r.at(11, 11), kBg);
  EXPECT_TRUE(r == referenceOutline(60, 40, 10, 10, 50, 30));

  const struct {
    const char* what;
    int x0, y0, x1, y1;
    Rect changed;
    // The changed rectangle can't tell an outline from a filled box, so the drawn pixels are
    // counted too. A 40 by 20 box gives two rows of 40 plus two columns of the 18 rows between
    // them, 116 in all.
    int pixels;
  } cases[] = {
      {"crossed corners", 50, 30, 10, 10, {10, 10, 50, 30}, 2 * 40 + 2 * 18},
      {"anti-crossed corners", 50, 10, 10, 30, {10, 10, 50, 30}, 2 * 40 + 2 * 18},
      {"zero width", 10, 10, 10, 30, {}, 0},
      {"zero height", 10, 10, 50, 10, {}, 0},
      {"1 wide: one column", 10, 10, 11, 15, {10, 10, 11, 15}, 5},
      {"1 high: one row", 10, 10, 15, 11, {10, 10, 15, 11}, 5},
      {"2 by 2: four pixels", 3, 3, 5, 5, {3, 3, 5, 5}, 4},
      {"3 by 3: the centre stays", 3, 3, 6, 6, {3, 3, 6, 6}, 8},
      {"around the raster", -1000000, -1000000, 1000000, 1000000, {}, 0},
      {"int extremes", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {}, 0},
      {"left part outside", -5, 3, INT_MAX, 20, {0, 3, 60, 20}, 2 * 60},
      {"only the right column inside", -100, 5, 1, 9, {0, 5, 1, 9}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raster pic(60, 40, kBg);
    EXPECT_EQ(drawRectOutline(pic, c.x0, c.y0, c.x1, c.y1, kPen), c.changed);
    int pixels = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) pixels += pic.at(x, y) == kPen;
    }
    EXPECT_EQ(pixels, c.pixels);
  }
}

TEST(DrawRectOutline, MatchesTheBorderRuleAndItsEdges) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> px(-20, 60), py(-20, 50);
  for (int i = 0; i < 3000; ++i) {
    const int x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng);
    SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " - " << x1 << "," << y1);
    Raster r(40, 30, kBg);
    const Rect changed = drawRectOutline(r, x0, y0, x1, y1, kPen);
    ASSERT_TRUE(r == referenceOutline(40, 30, x0, y0, x1, y1));
    ASSERT_EQ(changed, changedBox(Raster(40, 30, kBg), r));
    // The edges cover exactly the drawn pixels, each once.
    Raster count(40, 30, 0);
    // The raster serves as a grid of counters here. A corner covered by both a row edge and a
    // column edge would count 2 and fail below.
    for (const Rect& e : outlineEdges(x0, y0, x1, y1, r.bounds())) {
      for (int y = e.top; y < e.bottom; ++y) {
        for (int x = e.left; x < e.right; ++x) count.set(x, y, count.at(x, y) + 1);
      }
    }
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(count.at(x, y), r.at(x, y) == kPen ? 1u : 0u) << x << "," << y;
      }
    }
  }
}

Pixel blendOne(Pixel s, Pixel c, unsigned a) {
  // The weight a goes to the colour c, and adding 127 rounds to the nearest value. White under
  // black at 128 gives (255*127 + 0 + 127) / 255 = 127. At 0 the source comes back unchanged, at
  // 255 the colour does.
  const auto ch = [a](unsigned sv, unsigned cv) { return (sv * (255 - a) + cv * a + 127) / 255; };
  return rgb(ch(pixelRed(s), pixelRed(c)), ch(pixelGreen(s), pixelGreen(c)),
             ch(pixelBlue(s), pixelBlue(c)));
}

TEST(BlendRect, FormulaInsideNothingOutside) {
  std::mt19937 rng(3);
  const Raster pic = test::randomPicture(rng, 41, 29);
  for (unsigned alpha : {0u, 1u, 127u, 128u, 254u, 255u}) {
    for (const Pixel color : {rgb(255, 0, 0), rgb(12, 200, 77), kWhite, kBlack}) {
      Raster r = pic;
      EXPECT_EQ(blendRect(r, 37, 25, 3, 2, color, alpha), (Rect{3, 2, 37, 25}));
      for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x) {
          const bool inside = x >= 3 && x < 37 && y >= 2 && y < 25;
          ASSERT_EQ(r.at(x, y), inside ? blendOne(pic.at(x, y), color, alpha) : pic.at(x, y))
              << x << "," << y << " alpha " << alpha;
        }
      }
    }
  }
}

TEST(BlendRect, OnlyBoxesOfTwoByTwoAndClipped) {
  const Raster plain(30, 20, kWhite);
  // The calls below pass no alpha, so this also pins the default to 128: an alpha of 127 would
  // give 128 per channel here and 129 would give 126, not 127.
  const Pixel tinted = blendOne(kWhite, kBlack, 128);
  const struct {
    const char* what;
    int x0, y0, x1, y1;
    Rect changed;
  } cases[] = {
      {"1 wide", 5, 5, 6, 9, {}},
      {"1 high", 5, 5, 9, 6, {}},
      {"a point", 5, 5, 5, 5, {}},
      {"2 by 2", 5, 5, 7, 7, {5, 5, 7, 7}},
      {"crossed", 7, 7, 5, 5, {5, 5, 7, 7}},
      {"clipped", -10, -10, 3, 3, {0, 0, 3, 3}},
      {"clipped to one pixel", -10, -10, 1, 1, {0, 0, 1, 1}},
      {"whole picture", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {0, 0, 30, 20}},
      {"outside", 40, 5, 50, 9, {}},
  };
  // The two-by-two minimum applies to the box as given, before clipping. The box from -10 to 1 is
  // 11 wide, so it is still blended although only one pixel of it is on the picture.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raster r = plain;
    EXPECT_EQ(blendRect(r, c.x0, c.y0, c.x1, c.y1, kBlack), c.changed);
    Raster expected = plain;
    expected.fill(c.changed, tinted);
    EXPECT_TRUE(r == expected);
  }
}

TEST(BlendRect, FromAnotherRaster) {
  std::mt19937 rng(8);
  const Raster src = test::randomPicture(rng, 30, 20);
  // The destination starts in a colour unrelated to the source, so blending over the destination's
  // own pixels instead of the source's would show.
  Raster dst(30, 20, kBg);
  EXPECT_EQ(blendRectFrom(dst, src, 2, 3, 25, 18, kWhite, 100), (Rect{2, 3, 25, 18}));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= 2 && x < 25 && y >= 3 && y < 18;
      ASSERT_EQ(dst.at(x, y), inside ? blendOne(src.at(x, y), kWhite, 100) : kBg);
    }
  }
  // Clipped to the smaller of the two.
  Raster small(10, 8, kBg);
  EXPECT_EQ(blendRectFrom(small, src, 0, 0, 30, 20, kWhite), (Rect{0, 0, 10, 8}));
}

TEST(CopyRect, ClippedToBoth) {
  const Raster src = test::coordinatePicture(20, 20);
  Raster dst(8, 12, kBg);
  // The source is 20 by 20, so the destination's width cuts the columns at 8, while the rows end
  // at 10 where the rectangle does. Rows 10 and 11 must keep the background.
  EXPECT_EQ(copyRect(dst, src, {-5, -5, 10, 10}), (Rect{0, 0, 8, 10}));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), y < 10 ? src.at(x, y) : kBg);
  }
  EXPECT_TRUE(copyRect(dst, src, {30, 0, 40, 5}).empty());
}

// The magnifier rule, pixel by pixel over the whole destination.
Raster referenceMagnify(const Raster& before, const Raster& capture, int X, int Y) {
  Raster r = before;
  for (int v = 0; v < r.height(); ++v) {
    for (int u = 0; u < r.width(); ++u) {
      // The LL constants widen the subtraction, since X - 100 in int would overflow for INT_MIN.
      const long long du = u - (X - 100LL), dv = v - (Y - 100LL);
      if (du < 0 || dv < 0 || du >= 200 || dv >= 200) continue;
      // Each source pixel becomes a 10 by 10 block. du and dv are not negative here, so the
      // division rounds down evenly: with X at 300, u = 309 gives du 109 and source column 290 +
      // 10 = 300, and u = 310 gives 301.
      const long long sx = X - 10LL + du / 10, sy = Y - 10LL + dv / 10;
      const bool inside = sx >= 0 && sy >= 0 && sx < capture.width() && sy < capture.height();
      r.set(u, v, inside ? capture.at(static_cast<int>(sx), static_cast<int>(sy)) : kBlack);
    }
  }
  return r;
}

TEST(Magnify, CentreOfThePicture) {
  const Raster capture = test::coordinatePicture(640, 480);
  Raster dst(640, 480, kBg);
  EXPECT_EQ(magnify(dst, capture, 300, 200), (Rect{200, 100, 400, 300}));
  EXPECT_EQ(changedBox(Raster(640, 480, kBg), dst), (Rect{200, 100, 400, 300}));
  // The captured pixel under the cursor fills the block (300,200)-(309,209).
  for (int y = 200; y < 210; ++y) {
    for (int x = 300; x < 310; ++x) EXPECT_EQ(dst.at(x, y), capture.at(300, 200));
  }
  EXPECT_NE(dst.at(310, 200), capture.at(300, 200));
  // The source square runs from 10 before the cursor to 9 after it, so the corners show (290,190)
  // and (309,209).
  EXPECT_EQ(dst.at(200, 100), capture.at(290, 190));
  EXPECT_EQ(dst.at(399, 299), capture.at(309, 209));
  EXPECT_TRUE(dst == referenceMagnify(Raster(640, 480, kBg), capture, 300, 200));
}

TEST(Magnify, NearEdgesAndCorners) {
  const Raster capture = test::coordinatePicture(640, 480);
  const int w = 640, h = 480;
  const struct {
    int X, Y;
  } points[] = {{3, 3},     {w - 2, h - 2}, {w - 2, 3},   {3, h - 2},        {0, 240},
                {639, 240}, {320, 0},       {320, 479},   {-5, -5},          {w + 5, 7},
                {-150, 50}, {5000, 5000},   {INT_MIN, 0}, {INT_MAX, INT_MAX}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
    Raster dst(w, h, kBg);
    const Rect changed = magnify(dst, capture, p.X, p.Y);
    const Raster expected = referenceMagnify(Raster(w, h, kBg), capture, p.X, p.Y);
    EXPECT_TRUE(dst == expected);
    EXPECT_EQ(changed, changedBox(Raster(w, h, kBg), dst));
  }
  // At (3,3) the source square starts at (-7,-7), but its blocks outside the capture
  // land outside the destination; source (3,3) fills (3,3)-(12,12) as always.
  Raster dst(w, h, kBg);
  magnify(dst, capture, 3, 3);
  // The magnified square starts at column -97, so u = 0 gives du 97 and source column -7 + 9 = 2.
  // The same holds for the rows.
  EXPECT_EQ(dst.at(0, 0), capture.at(2, 2));
  EXPECT_EQ(dst.at(3, 3), capture.at(3, 3));
  EXPECT_EQ(dst.at(12, 12), capture.at(3, 3));
  EXPECT_EQ(dst.at(13, 12), capture.at(4, 3));
  // With the cursor off the picture the source columns and rows -5..-1 show black
  // (destination columns and rows 0..44).
  dst = Raster(w, h, kBg);
  magnify(dst, capture, -5, -5);
  EXPECT_EQ(dst.at(0, 0), kBlack);
  EXPECT_EQ(dst.at(44, 60), kBlack);
  EXPECT_EQ(dst.at(60, 44), kBlack);
  // The square starts at -105, so u = 44 gives du 149 and source column -15 + 14 = -1, which is
  // black, while u = 45 gives 150 and column 0. At u = 95, du is 200 and the square has ended.
  EXPECT_EQ(dst.at(45, 45), capture.at(0, 0));
  EXPECT_EQ(dst.at(94, 94), capture.at(4, 4));
  EXPECT_EQ(dst.at(95, 95), kBg);
}

TEST(Magnify, DestinationOfAnotherSize) {
  const Raster capture = test::coordinatePicture(100, 80);
  Raster dst(50, 300, kBg);
  // Source rows 65..84: the last five are below the capture and show black.
  const Rect changed = magnify(dst, capture, 60, 75);
  EXPECT_TRUE(dst == referenceMagnify(Raster(50, 300, kBg), capture, 60, 75));
  // The square covers columns -40..159 and rows -25..174, cut here to the destination's 50 columns
  // and to rows 0..174. The black rows count as changed.
  EXPECT_EQ(changed, (Rect{0, 0, 50, 175}));
  // Row 124 gives dv 149 and source row 65 + 14 = 79, the capture's last. Row 125 gives 80, which
  // is past it.
  EXPECT_EQ(dst.at(0, 124), capture.at(54, 79));
  EXPECT_EQ(dst.at(0, 125), kBlack);
}

}  // namespace
}  // namespace tess
