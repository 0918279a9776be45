#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Pictures.h"
#include "core/Kernels.h"

namespace tess {
namespace {

// The vector paths against the plain loops, at every length around the 4- and 16-pixel
// blocks and with the differing pixel at every place.
TEST(Kernels, FirstAndLastDifferingAgreeWithThePlainLoops) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<int> small(0, 12);
  const Pixel ref = rgb(100, 150, 200);
  for (int n = 0; n <= 70; ++n) {
    for (int hit = -1; hit < n; ++hit) {
      for (int variant = 0; variant < 3; ++variant) {
        // Similar pixels with any alpha, one differing pixel at `hit` (and more after it
        // in variant 2).
        const Thresholds t{static_cast<std::uint8_t>(small(rng)),
                           static_cast<std::uint8_t>(small(rng)),
                           static_cast<std::uint8_t>(small(rng))};
        std::vector<Pixel> p(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i < n; ++i) {
          const Pixel a = any(rng) & 0xff000000u;
          std::uniform_int_distribution<int> dr(-t.r, t.r), dg(-t.g, t.g), db(-t.b, t.b);
          p[i] = a | (rgb(100 + dr(rng), 150 + dg(rng), 200 + db(rng)) & 0xffffffu);
        }
        const auto differing = [&] {
          switch (small(rng) % 3) {
            case 0:
              return rgb(100 + t.r + 1, 150, 200);
            case 1:
              return rgb(100, 150 - t.g - 1, 200);
            default:
              return rgb(100, 150, 200 + t.b + 1);
          }
        };
        if (hit >= 0) p[hit] = differing();
        if (variant == 2) {
          for (int i = hit + 1; i < n; ++i) {
            if (small(rng) < 3) p[i] = differing();
          }
        }
        p[n] = rgb(0, 0, 0);  // past the end: must never be read as part of the run
        const Pixel* d = p.data();
        ASSERT_EQ(kernels::firstDiffering(d, n, ref, t),
                  kernels::scalar::firstDiffering(d, n, ref, t))
            << "n " << n << " hit " << hit;
        ASSERT_EQ(kernels::lastDiffering(d, n, ref, t),
                  kernels::scalar::lastDiffering(d, n, ref, t))
            << "n " << n << " hit " << hit;
        std::vector<Pixel> a = p, b = p;
        ASSERT_EQ(kernels::clearSimilar(a.data(), n, ref, t),
                  kernels::scalar::clearSimilar(b.data(), n, ref, t));
        ASSERT_EQ(a, b);
      }
    }
  }
  EXPECT_EQ(kernels::firstDiffering(nullptr, 0, ref, {}), 0);
  EXPECT_EQ(kernels::lastDiffering(nullptr, 0, ref, {}), -1);
}

TEST(Kernels, BlendRowIsExactForEveryValue) {
  // Every source value against every alpha, for colours across the range, on a row
  // length with a tail after the 4-pixel blocks.
  std::vector<Pixel> src(259), fast(259), plain(259);
  for (int i = 0; i < 259; ++i) {
    const unsigned v = static_cast<unsigned>(i) & 0xff;
    src[i] = (static_cast<Pixel>(i * 37) << 24) | rgb(v, 255 - v, v ^ 0x5a);
  }
  for (unsigned alpha = 0; alpha <= 256; ++alpha) {
    for (unsigned c = 0; c < 256; c += 5) {
      const Pixel color = rgb(c, 255 - c, (c * 7) & 0xff);
      kernels::blendRow(fast.data(), src.data(), 259, color, alpha);
      kernels::scalar::blendRow(plain.data(), src.data(), 259, color, alpha);
      ASSERT_EQ(fast, plain) << "alpha " << alpha << " colour " << c;
    }
  }
  // The plain loop is the formula itself.
  const Pixel s = rgb(200, 100, 0), color = rgb(0, 255, 50);
  Pixel out = 0;
  kernels::scalar::blendRow(&out, &s, 1, color, 128);
  EXPECT_EQ(out, rgb((200 * 127 + 0 * 128 + 127) / 255, (100 * 127 + 255 * 128 + 127) / 255,
                     (0 * 127 + 50 * 128 + 127) / 255));
}

TEST(Kernels, OpaqueHelpers) {
  std::vector<Pixel> p(67, 0xff123456u);
  EXPECT_TRUE(kernels::allOpaque(p.data(), 67));
  for (std::size_t i : {0u, 3u, 16u, 66u}) {
    std::vector<Pixel> q = p;
    q[i] = 0xfe123456u;
    EXPECT_FALSE(kernels::allOpaque(q.data(), 67)) << i;
  }
  std::vector<Pixel> out(67);
  p[5] = 0;
  kernels::copyOpaque(out.data(), p.data(), 67);
  EXPECT_EQ(out[5], 0xff000000u);
  EXPECT_EQ(out[6], 0xff123456u);
}

TEST(HasTransparency, AnyAlphaBelowOpaque) {
  Raster img(300, 3, test::kWhite);
  EXPECT_FALSE(hasTransparency(img));
  img.set(299, 2, 0xfeffffffu);
  EXPECT_TRUE(hasTransparency(img));
  EXPECT_FALSE(hasTransparency(Raster()));
}

}  // namespace
}  // namespace tess
