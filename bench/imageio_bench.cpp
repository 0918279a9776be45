// Cost of saving a 4K cut-out: encoding in each format, opaque and with the background
// made transparent (PNG then carries alpha, BMP goes to 32 bits), against a plain copy
// of the pixels as the baseline, and one full save with its fsync and rename.
//
//   <build dir, optimised>/bench/imageio_bench --benchmark_format=json > out.json

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Raster.h"
#include "imageio/ImageFile.h"

namespace {

using namespace tess;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// A screen-like cut-out: flat panels and bars (cheap for PNG), a gradient and a noisy,
// photo-like area (expensive for PNG, where JPEG does well). With transparent, the flat
// background is cleared as "make transparent" would.
Raster cutOut(bool transparent) {
  constexpr Pixel kBackground = rgb(240, 240, 240);
  Raster pic(kWidth, kHeight, kBackground);
  pic.fill({0, 0, kWidth, kHeight / 10}, rgb(40, 44, 52));
  for (int k = 0; k < 60; ++k) {
    const int x = (k * 211) % (kWidth - 300), y = kHeight / 5 + (k * 97) % (kHeight / 2);
    pic.fill({x, y, x + 260, y + 40}, rgb(k * 4, 255 - k * 4, (k * 40) & 0xff));
  }
  for (int y = kHeight / 2; y < kHeight; ++y)
    for (int x = 0; x < kWidth / 3; ++x)
      pic.set(x, y, rgb(x * 255 / kWidth, y * 255 / kHeight, 128));
  std::uint32_t seed = 12345;
  for (int y = kHeight / 2; y < kHeight; ++y)
    for (int x = kWidth / 2; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const unsigned n = seed >> 26;  // 0..63 of noise over a smooth ramp
      pic.set(x, y, rgb(100 + n, (x / 16) & 0xff, (y / 9 + n) & 0xff));
    }
  if (transparent)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (pic.at(x, y) == kBackground) pic.set(x, y, 0x00000000u);
  return pic;
}

const Raster& picture(bool transparent) {
  static const Raster opaque = cutOut(false);
  static const Raster clear = cutOut(true);
  return transparent ? clear : opaque;
}

void BM_CopyPixels(benchmark::State& state) {
  const Raster& img = picture(false);
  std::vector<std::uint8_t> out(img.byteSize());
  for (auto _ : state) {
    std::memcpy(out.data(), img.data(), img.byteSize());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * img.byteSize()));
}
BENCHMARK(BM_CopyPixels)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state, const char* name, bool transparent) {
  const Raster& img = picture(transparent);
  std::size_t size = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> bytes = encodeImage(img, name);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * img.byteSize()));
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK_CAPTURE(BM_Encode, png_opaque, "cut.png", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, png_alpha, "cut.png", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, jpeg_opaque, "cut.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, jpeg_alpha, "cut.jpg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, bmp24, "cut.bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, bmp32, "cut.bmp", true)->Unit(benchmark::kMillisecond);

// Encode plus the temporary file, fsync and rename; the disk decides most of the gap.
void BM_SaveBmp32(benchmark::State& state) {
  const Raster& img = picture(true);
  const std::string path = std::filesystem::temp_directory_path().string() + "/imageio_bench-" +
                           std::to_string(::getpid()) + ".bmp";
  for (auto _ : state) saveImageFile(img, path);
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * img.byteSize()));
}
BENCHMARK(BM_SaveBmp32)->Unit(benchmark::kMillisecond);

}  // namespace

// With TESS_BENCH_DUMP_PPM=<file>, writes the opaque picture as a binary PPM first, so that
// other encoders (bench/png_vs_convert.sh) can be timed on the very same pixels.
int main(int argc, char** argv) {
  if (const char* path = std::getenv("TESS_BENCH_DUMP_PPM")) {
    const Raster& img = picture(false);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", img.width(), img.height());
    std::vector<unsigned char> row(static_cast<std::size_t>(img.width()) * 3);
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const Pixel p = img.at(x, y);
        row[3 * x] = static_cast<unsigned char>(p >> 16);
        row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
        row[3 * x + 2] = static_cast<unsigned char>(p);
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
