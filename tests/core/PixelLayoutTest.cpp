#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Pictures.h"
#include "core/PixelLayout.h"

namespace tess {
namespace {

constexpr PixelLayout kDepth24{32, 32, 0xff0000u, 0xff00u, 0xffu, false};
constexpr PixelLayout kDepth30{32, 32, 0x3ff00000u, 0xffc00u, 0x3ffu, false};
constexpr PixelLayout kRgb565{16, 32, 0xf800u, 0x7e0u, 0x1fu, false};

PixelLayout msbFirst(PixelLayout l) {
  l.msbFirst = true;
  return l;
}

// A 30-bit pixel of 8-bit channels widened by repeating their top bits (0xab -> 0x2ae).
constexpr std::uint32_t wide(unsigned r, unsigned g, unsigned b) {
  const auto w = [](unsigned v) { return (v << 2) | (v >> 6); };
  return (w(r) << 20) | (w(g) << 10) | w(b);
}

struct Sample {
  std::uint32_t word;  // as the server has the pixel
  Pixel expected;
};

struct LayoutCase {
  const char* what;
  PixelLayout layout;
  std::vector<Sample> samples;
};

const LayoutCase kLayouts[] = {
    {"depth 24",
     kDepth24,
     {{0x11abcdu, rgb(0x11, 0xab, 0xcd)},
      {0xff0000u, rgb(255, 0, 0)},
      {0x5a123456u, rgb(0x12, 0x34, 0x56)}}},  // whatever the unused byte holds
    {"depth 30",
     kDepth30,
     {{wide(0x11, 0xab, 0xcd), rgb(0x11, 0xab, 0xcd)},
      {0x3ff00000u, rgb(255, 0, 0)},  // read as 8-bit channels it was #F00000
      {wide(200, 220, 240), rgb(200, 220, 240)},
      {(800u << 20) | (880u << 10) | 960u, rgb(200, 220, 240)},  // widened by shifting
      {0xc0000000u | 0x3ffu, rgb(0, 0, 255)},
      {(3u << 20) | (7u << 10) | 1019u, rgb(0, 1, 254)}}},
    {"RGB565",
     kRgb565,
     {{0xf800u, rgb(255, 0, 0)},
      {0x07e0u, rgb(0, 255, 0)},
      {0x001fu, rgb(0, 0, 255)},
      // (200, 220, 240) and #11ABCD as `display` put them on a 16-bit Xvfb, and as
      // `import -window root` read them back.
      {(24u << 11) | (54u << 5) | 29u, rgb(198, 219, 239)},
      {(2u << 11) | (42u << 5) | 24u, rgb(16, 170, 198)}}},
    {"RGB555 (depth 15)",
     {16, 32, 0x7c00u, 0x3e0u, 0x1fu, false},
     {{0x8000u | 0x7c00u, rgb(255, 0, 0)}, {(24u << 10) | (31u << 5), rgb(198, 255, 0)}}},
    {"32 bits, blue high",
     {32, 32, 0xffu, 0xff00u, 0xff0000u, false},
     {{0x11abcdu, rgb(0xcd, 0xab, 0x11)}}},
    {"depth 24, server's bytes in the other order",
     msbFirst(kDepth24),
     {{0x11abcdu, rgb(0x11, 0xab, 0xcd)}, {0x0000ffu, rgb(0, 0, 255)}}},
    {"RGB565, server's bytes in the other order",
     msbFirst(kRgb565),
     {{0xf800u, rgb(255, 0, 0)}, {0x001fu, rgb(0, 0, 255)}}},
    {"RGB565 rows padded to 16 bits",
     {16, 16, 0xf800u, 0x7e0u, 0x1fu, false},
     {{0xf800u, rgb(255, 0, 0)}, {0x07e0u, rgb(0, 255, 0)}}},
};

// The bytes of `rows` rows of `width` pixels as the server sends them: the samples in
// turn, each row starting one sample further on, the padding filled with 0xa5.
std::vector<std::uint8_t> serverImage(const LayoutCase& c, int width, int rows) {
  const std::size_t stride = rowBytes(c.layout, width);
  const int bytes = c.layout.bitsPerPixel / 8;
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(rows), 0xa5);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t word = c.samples[(x + y) % c.samples.size()].word;
      for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (c.layout.msbFirst ? bytes - 1 - i : i);
        out[y * stride + static_cast<std::size_t>(x * bytes + i)] =
            static_cast<std::uint8_t>(word >> shift);
      }
    }
  }
  return out;
}

// Every layout at widths around the 8-pixel blocks of the depth-24 copy, odd ones leaving
// padding at the end of each 16-bit row; written from row 1 on into a wider raster.
TEST(PixelConverter, ConvertsEachLayoutAtOddAndEvenWidths) {
  for (const LayoutCase& c : kLayouts) {
    const PixelConverter conv(c.layout);
    ASSERT_TRUE(conv.supported()) << c.what;
    for (int width : {1, 3, 8, 13, 17, 1919}) {
      SCOPED_TRACE(testing::Message() << c.what << ", width " << width);
      const int rows = 3;
      const std::vector<std::uint8_t> src = serverImage(c, width, rows);
      Raster out(width + 5, rows + 2, test::grey(7));
      conv.convert(src.data(), width, rows, out, 1);
      for (int y = 0; y < rows + 2; ++y) {
        for (int x = 0; x < width + 5; ++x) {
          const bool inside = y >= 1 && y <= rows && x < width;
          const Pixel want =
              inside ? c.samples[(x + y - 1) % c.samples.size()].expected : test::grey(7);
          ASSERT_EQ(out.at(x, y), want) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PixelConverter, RowBytesFollowTheScanlinePad) {
  EXPECT_EQ(rowBytes(kRgb565, 1919), 3840u);
  EXPECT_EQ(rowBytes(kRgb565, 1920), 3840u);
  EXPECT_EQ(rowBytes({16, 16, 0xf800u, 0x7e0u, 0x1fu, false}, 1919), 3838u);
  EXPECT_EQ(rowBytes(kDepth30, 1919), 7676u);
  EXPECT_EQ(rowBytes({16, 12, 0xf800u, 0x7e0u, 0x1fu, false}, 3), 0u);
}

// What Qt's grabber falls back to: packed 24-bit pixels, palettes, masks that do not
// describe channels.
TEST(PixelConverter, RefusesLayoutsItCannotConvert) {
  const struct {
    const char* what;
    PixelLayout layout;
  } refused[] = {
      {"24 bits per pixel", {24, 32, 0xff0000u, 0xff00u, 0xffu, false}},
      {"8 bits per pixel", {8, 32, 0xe0u, 0x1cu, 0x3u, false}},
      {"no masks (a palette)", {32, 32, 0, 0, 0, false}},
      {"overlapping masks", {32, 32, 0xff0000u, 0xffff00u, 0xffu, false}},
      {"a mask with a hole", {32, 32, 0xf0f000u, 0xf00u, 0xffu, false}},
      {"a mask of 17 bits", {32, 32, 0x1ffff000u, 0xf00u, 0xffu, false}},
      {"a mask beyond 16 bits", {16, 32, 0x1f800u, 0x7e0u, 0x1fu, false}},
      {"a pad of 12 bits", {16, 12, 0xf800u, 0x7e0u, 0x1fu, false}},
  };
  for (const auto& r : refused) EXPECT_FALSE(PixelConverter(r.layout).supported()) << r.what;
}

// Channel values as `import -window root` read them off Xvfb at depths 16 and 30.
TEST(ExpandChannel, GivesWhatAScreenshotToolShows) {
  const struct {
    unsigned v, max, expected;
  } seen[] = {
      {0, 31, 0},    {3, 31, 24},       {7, 31, 57},       {24, 31, 198}, {28, 31, 231},
      {31, 31, 255}, {11, 63, 44},      {48, 63, 195},     {63, 63, 255}, {3, 1023, 0},
      {7, 1023, 1},  {1019, 1023, 254}, {1023, 1023, 255}, {0, 1, 0},     {1, 1, 255},
  };
  for (const auto& s : seen)
    EXPECT_EQ(expandChannel(s.v, s.max), s.expected) << s.v << " of " << s.max;
  // An 8-bit value written to a 10-bit screen, by repeating its top bits, by rounding or by
  // shifting, comes back as it was written.
  for (unsigned v = 0; v < 256; ++v) {
    EXPECT_EQ(expandChannel((v << 2) | (v >> 6), 1023), v);
    EXPECT_EQ(expandChannel((v * 1023 + 127) / 255, 1023), v);
    EXPECT_EQ(expandChannel(v << 2, 1023), v);
    EXPECT_EQ(expandChannel(v, 255), v);
  }
}

}  // namespace
}  // namespace tess
