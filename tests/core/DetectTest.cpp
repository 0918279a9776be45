#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "Pictures.h"
#include "core/Scan.h"

namespace tess {
namespace {

using test::grey;
using test::kBlack;
using test::kWhite;
using test::th;

// The four passes as first written: walk rows for the vertical bounds and columns for
// the horizontal ones, each pass keeping the last hit.
Bounds referenceDetect(const Raster& c, int L, int T, int R, int B, Thresholds t) {
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  if (c.isEmpty()) return {L, T, L, T};
  L = std::clamp(L, 0, c.width() - 1);
  R = std::clamp(R, 0, c.width() - 1);
  T = std::clamp(T, 0, c.height() - 1);
  B = std::clamp(B, 0, c.height() - 1);
  const Pixel refTL = c.at(L, T);
  const Pixel refBR = c.at(R, B);
  Bounds b{L, T, R, B};
  for (int y = T; y <= B; ++y) {
    for (int x = L; x <= R; ++x) {
      if (!similar(c.at(x, y), refTL, t)) {
        b.YMax = y + 1;
        break;
      }
    }
  }
  for (int y = B; y >= T; --y) {
    for (int x = L; x <= R; ++x) {
      if (!similar(c.at(x, y), refBR, t)) {
        b.YMin = y;
        break;
      }
    }
  }
  for (int x = L; x <= R; ++x) {
    for (int y = T; y <= B; ++y) {
      if (!similar(c.at(x, y), refTL, t)) {
        b.XMax = x + 1;
        break;
      }
    }
  }
  for (int x = R; x >= L; --x) {
    for (int y = T; y <= B; ++y) {
      if (!similar(c.at(x, y), refTL, t)) {
        b.XMin = x;
        break;
      }
    }
  }
  return b;
}

// A noisy background with a few noisy blocks of other colours, some reaching the edges
// and corners.
Raster objectPicture(std::mt19937& rng, int w, int h) {
  std::uniform_int_distribution<int> channel(0, 255), amp(0, 4), count(0, 3);
  const auto noisy = [&](Pixel base, int a) {
    std::uniform_int_distribution<int> n(-a, a);
    return rgb(std::clamp(pixelRed(base) + n(rng), 0, 255),
               std::clamp(pixelGreen(base) + n(rng), 0, 255),
               std::clamp(pixelBlue(base) + n(rng), 0, 255));
  };
  const Pixel bg = rgb(channel(rng), channel(rng), channel(rng));
  const int bgNoise = amp(rng);
  Raster pic(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pic.set(x, y, noisy(bg, bgNoise));
  }
  for (int k = count(rng); k > 0; --k) {
    std::uniform_int_distribution<int> px(-2, w + 1), py(-2, h + 1);
    const int x0 = px(rng), x1 = px(rng), y0 = py(rng), y1 = py(rng);
    const Rect r =
        Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1}
            .intersected(pic.bounds());
    const Pixel fg = rgb(channel(rng), channel(rng), channel(rng));
    const int fgNoise = amp(rng);
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) pic.set(x, y, noisy(fg, fgNoise));
    }
  }
  return pic;
}

TEST(DetectObjectBounds, NamedCases) {
  const Raster block = test::blockPicture();
  EXPECT_EQ(DetectObjectBounds(block, 0, 0, 19, 19, th(0)), (Bounds{7, 4, 12, 7}));
  EXPECT_EQ(DetectObjectBounds(block, 19, 19, 0, 0, th(0)), (Bounds{7, 4, 12, 7}));
  EXPECT_EQ(DetectObjectBounds(block, 19, 0, 0, 19, th(0)), (Bounds{7, 4, 12, 7}));
  // Thresholds 255: nothing differs, the dragged rectangle comes back.
  EXPECT_EQ(DetectObjectBounds(block, 0, 0, 19, 19, th(255)), (Bounds{0, 0, 19, 19}));

  // A plain area keeps the dragged edges, inclusive.
  const Raster plain(30, 30, grey(128));
  EXPECT_EQ(DetectObjectBounds(plain, 10, 10, 19, 19, th(0)), (Bounds{10, 10, 19, 19}));
  EXPECT_EQ(DetectObjectBounds(plain, 19, 10, 10, 19, th(0)), (Bounds{10, 10, 19, 19}));

  // Corners in different colours: everything differs from one of them.
  Raster halves(20, 20, kWhite);
  halves.fill({0, 10, 20, 20}, kBlack);
  EXPECT_EQ(DetectObjectBounds(halves, 2, 3, 15, 16, th(0)), (Bounds{2, 3, 16, 17}));
}

TEST(DetectObjectBounds, CrossedWhenTheCornersDisagree) {
  // Grey levels, thresholds 10: top-left corner 5, bottom-right 15; rows 0..4 each hold
  // a 20 (differs from 5 only), rows 7..11 each hold a 0 (differs from 15 only).
  Raster pic(12, 12, grey(10));
  pic.set(0, 0, grey(5));
  pic.set(11, 11, grey(15));
  pic.set(3, 5, grey(6));
  pic.set(8, 6, grey(14));
  for (int y = 0; y <= 4; ++y) pic.set(2 + y, y, grey(20));
  for (int y = 7; y <= 11; ++y) pic.set(y - 4, y, grey(0));
  const Bounds b = DetectObjectBounds(pic, 0, 0, 11, 11, th(10));
  EXPECT_EQ(b.YMax, 5);
  EXPECT_EQ(b.YMin, 7);
  EXPECT_EQ(b, referenceDetect(pic, 0, 0, 11, 11, th(10)));
}

TEST(DetectObjectBounds, ClipsToThePicture) {
  const Raster block = test::blockPicture();
  EXPECT_EQ(DetectObjectBounds(block, -10, -10, 100, 100, th(0)), (Bounds{7, 4, 12, 7}));
  EXPECT_EQ(DetectObjectBounds(block, -1000000, 5, 1000000, -7, th(0)),
            referenceDetect(block, -1000000, 5, 1000000, -7, th(0)));
  // Entirely outside: the rectangle collapses onto the nearest edge pixels.
  EXPECT_EQ(DetectObjectBounds(block, 25, 25, 40, 40, th(0)), (Bounds{19, 19, 19, 19}));
  EXPECT_EQ(DetectObjectBounds(block, -9, 5, -3, 5, th(0)), (Bounds{0, 5, 0, 5}));
  EXPECT_EQ(DetectObjectBounds(Raster(), 3, 4, 1, 2, th(0)), (Bounds{1, 2, 1, 2}));
}

TEST(DetectObjectBounds, MatchesTheFourPassesOnRandomPictures) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> tpick(0, 12);
  int found = 0;
  for (int round = 0; round < 3000; ++round) {
    const int w = std::uniform_int_distribution<int>(1, round % 10 == 0 ? 70 : 20)(rng);
    const int h = std::uniform_int_distribution<int>(1, 20)(rng);
    const Raster pic = objectPicture(rng, w, h);
    std::uniform_int_distribution<int> px(-3, w + 2), py(-3, h + 2);
    const int L = px(rng), R = px(rng), T = py(rng), B = py(rng);
    Thresholds t{static_cast<std::uint8_t>(tpick(rng)), static_cast<std::uint8_t>(tpick(rng)),
                 static_cast<std::uint8_t>(tpick(rng))};
    if (round % 50 == 0) t = th(255);
    const Bounds expected = referenceDetect(pic, L, T, R, B, t);
    ASSERT_EQ(DetectObjectBounds(pic, L, T, R, B, t), expected)
        << "round " << round << ": " << w << "x" << h << " drag (" << L << "," << T << ")-(" << R
        << "," << B << ")";
    // Something found: not the plain-area answer (the dragged rectangle, clipped).
    const Bounds dragged{std::clamp(std::min(L, R), 0, w - 1), std::clamp(std::min(T, B), 0, h - 1),
                         std::clamp(std::max(L, R), 0, w - 1),
                         std::clamp(std::max(T, B), 0, h - 1)};
    found += expected != dragged;
  }
  // The pictures must mostly hold objects, not only plain areas.
  EXPECT_GT(found, 1500);
}

TEST(DetectObjectBounds, LoneDotOnEveryRowOfAWideFrame) {
  // The bottom-up search reads blocks of rows; a single dot must be found on any row,
  // first, last and block edges included.
  Raster pic(4000, 70, grey(200));
  for (int y = 0; y < 70; ++y) {
    const int x = 1 + (y * 977) % 3998;
    pic.set(x, y, grey(0));
    ASSERT_EQ(DetectObjectBounds(pic, 0, 0, 3999, 69, th(10)), (Bounds{x, y, x + 1, y + 1}))
        << "dot at " << x << "," << y;
    pic.set(x, y, grey(200));
  }
}

TEST(DetectObjectBounds, WideFramesWithFewDifferingPixels) {
  // Wide rows: the bottom-up search reads several blocks of rows; a few lone pixels put
  // the bounds anywhere, block edges included.
  std::mt19937 rng(777);
  for (int round = 0; round < 60; ++round) {
    const int w = std::uniform_int_distribution<int>(3000, 4200)(rng);
    const int h = std::uniform_int_distribution<int>(30, 90)(rng);
    Raster pic(w, h, grey(200));
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), level(0, 255);
    for (int k = round % 4; k > 0; --k) pic.set(px(rng), py(rng), grey(level(rng)));
    const int L = px(rng) / 4, T = py(rng) / 4, R = w - 1 - px(rng) / 4, B = h - 1 - py(rng) / 4;
    const Thresholds t = th(static_cast<std::uint8_t>(level(rng) / 8));
    ASSERT_EQ(DetectObjectBounds(pic, L, T, R, B, t), referenceDetect(pic, L, T, R, B, t))
        << "round " << round;
  }
}

}  // namespace
}  // namespace tess
