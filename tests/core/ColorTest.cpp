#include <gtest/gtest.h>

#include <random>

#include "Pictures.h"
#include "core/Color.h"

namespace tess {
namespace {

using test::th;

struct CompareCase {
  const char* what;
  TGraphicsColor a;
  TGraphicsColor b;
  Thresholds t;
  bool similar;
};

const CompareCase kCompareCases[] = {
    {"identical, thresholds 0", 0x123456, 0x123456, th(0), true},
    {"blue off by one, thresholds 0", 0x123456, 0x133456, th(0), false},
    {"green off by one, thresholds 0", 0x123456, 0x123556, th(0), false},
    {"red off by one, thresholds 0", 0x123456, 0x123457, th(0), false},
    {"bits 24-31 ignored", 0x01000000, 0, th(0), true},
    {"bits 24-31 ignored, both set", static_cast<TGraphicsColor>(0xff123456u), 0x7f123456, th(0),
     true},
    {"red diff == threshold", graphicsColor(100, 50, 50), graphicsColor(110, 50, 50), th(10, 0, 0),
     true},
    {"red diff == threshold + 1", graphicsColor(100, 50, 50), graphicsColor(111, 50, 50),
     th(10, 0, 0), false},
    {"red diff below", graphicsColor(100, 50, 50), graphicsColor(90, 50, 50), th(10, 0, 0), true},
    {"red diff below + 1", graphicsColor(100, 50, 50), graphicsColor(89, 50, 50), th(10, 0, 0),
     false},
    {"green diff == threshold", graphicsColor(50, 100, 50), graphicsColor(50, 107, 50), th(0, 7, 0),
     true},
    {"green diff == threshold + 1", graphicsColor(50, 100, 50), graphicsColor(50, 108, 50),
     th(0, 7, 0), false},
    {"blue diff == threshold", graphicsColor(50, 50, 100), graphicsColor(50, 50, 103), th(0, 0, 3),
     true},
    {"blue diff == threshold + 1", graphicsColor(50, 50, 100), graphicsColor(50, 50, 104),
     th(0, 0, 3), false},
    {"red diff only checked against red", graphicsColor(5, 0, 0), 0, th(0, 255, 255), false},
    {"green diff only checked against green", graphicsColor(0, 5, 0), 0, th(255, 0, 255), false},
    {"blue diff only checked against blue", graphicsColor(0, 0, 5), 0, th(255, 255, 0), false},
    {"all 255: black and white", graphicsColor(0, 0, 0), graphicsColor(255, 255, 255), th(255),
     true},
    {"r12 g11 b10 vs black, t 12,11,9", graphicsColor(12, 11, 10), 0, th(12, 11, 9), false},
    {"r12 g11 b10 vs black, t 12,11,10", graphicsColor(12, 11, 10), 0, th(12, 11, 10), true},
};

TEST(CompareRGB, Table) {
  for (const CompareCase& c : kCompareCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompareRGB(c.a, c.b, c.t), c.similar);
    EXPECT_EQ(CompareRGB(c.b, c.a, c.t), c.similar) << "not symmetric";
    // The raster rule agrees, whatever the alpha bytes hold.
    EXPECT_EQ(similar(toPixel(c.a), toPixel(c.b) & 0x00ffffffu, c.t), c.similar);
  }
}

TEST(CompareRGB, ThresholdsZeroMeansLow24BitsEqual) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> any;
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t a = any(rng);
    // Half the time the same colour with other high bits.
    const std::uint32_t b = (i % 2) ? ((a & 0xffffffu) | (any(rng) & 0xff000000u)) : any(rng);
    EXPECT_EQ(CompareRGB(static_cast<TGraphicsColor>(a), static_cast<TGraphicsColor>(b), th(0)),
              (a & 0xffffffu) == (b & 0xffffffu));
  }
}

TEST(CompareRGB, PixelAndGraphicsColorAgree) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<int> small(0, 40);
  for (int i = 0; i < 5000; ++i) {
    const Pixel a = any(rng);
    // Near colours, so both answers occur.
    const Pixel b = rgb(std::clamp(pixelRed(a) + small(rng) - 20, 0, 255),
                        std::clamp(pixelGreen(a) + small(rng) - 20, 0, 255),
                        std::clamp(pixelBlue(a) + small(rng) - 20, 0, 255));
    const Thresholds t{static_cast<std::uint8_t>(small(rng)), static_cast<std::uint8_t>(small(rng)),
                       static_cast<std::uint8_t>(small(rng))};
    ASSERT_EQ(similar(a, b, t), CompareRGB(toGraphicsColor(a), toGraphicsColor(b), t));
  }
}

TEST(Color, Conversions) {
  // 0xAARRGGBB <-> 0x00BBGGRR.
  EXPECT_EQ(toGraphicsColor(0x801a2b3cu), 0x3c2b1a);
  EXPECT_EQ(toPixel(0x3c2b1a), 0xff1a2b3cu);
  EXPECT_EQ(toPixel(static_cast<TGraphicsColor>(0xab3c2b1au)), 0xff1a2b3cu);
}

TEST(ColorText, Table) {
  const struct {
    TGraphicsColor c;
    const char* text;
  } cases[] = {
      {graphicsColor(0, 0, 0), "#000000"},
      {graphicsColor(255, 255, 255), "#FFFFFF"},
      {graphicsColor(0x1A, 0x2B, 0x3C), "#1A2B3C"},
      {graphicsColor(10, 0, 255), "#0A00FF"},
      {static_cast<TGraphicsColor>(0xff000000u | 0x3c2b1au), "#1A2B3C"},
      {0x7f000000 | graphicsColor(10, 0, 255), "#0A00FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(colorText(c.c), c.text) << std::hex << c.c;
}

}  // namespace
}  // namespace tess
