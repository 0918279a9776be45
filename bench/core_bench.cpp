// Costs of the core operations that run under the mouse, on synthetic screens, with the
// frame copy and frame read as baselines in the same run (bench/ratios.py divides them).
//
//   build-core-rel/bench/core_bench --benchmark_format=json > out.json
//   python3 bench/ratios.py out.json

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/Color.h"
#include "core/Draw.h"
#include "core/MarkedPicture.h"
#include "core/Objects.h"
#include "core/OutputTransform.h"
#include "core/Raster.h"
#include "core/Scan.h"
#include "core/ToolState.h"

namespace {

using namespace tess;

constexpr Pixel kBackground = rgb(240, 240, 240);
constexpr Pixel kPen = rgb(255, 0, 0);

// A desktop-like picture: a plain background with a bar along the top and one along the
// left holding coloured "windows"; the middle is one plain run, the worst case for the
// Measure scan.
Raster syntheticScreen(int w, int h) {
  Raster pic(w, h, kBackground);
  pic.fill({0, 0, w, h / 8}, rgb(40, 44, 52));
  pic.fill({0, 0, w / 8, h}, rgb(40, 44, 52));
  for (int k = 0; k < 40; ++k) {
    const int x = (k * 97) % (w - 80), y = (k * 53) % (h / 8 - 20);
    pic.fill({x, y, x + 70, y + 16}, rgb(k * 6, 255 - k * 5, (k * 40) & 0xff));
    const int yy = (k * 131) % (h - 40);
    pic.fill({8, yy, w / 8 - 8, yy + 30}, rgb(255 - k * 6, k * 3, 128));
  }
  return pic;
}

void setPerOp(benchmark::State& state, double pixels) {
  state.counters["per_op"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["Mpix"] = pixels / 1e6;
}

int width(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
int height(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

void Screens(benchmark::internal::Benchmark* b) {
  b->Args({3840, 2160})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

// Baselines: copy the frame once, read it once.
void BM_FrameMemcpy(benchmark::State& state) {
  const Raster src = syntheticScreen(width(state), height(state));
  Raster dst(width(state), height(state));
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.byteSize());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.byteSize()));
  setPerOp(state, double(src.width()) * src.height());
}
BENCHMARK(BM_FrameMemcpy)->Apply(Screens);

void BM_FrameRead(benchmark::State& state) {
  const Raster src = syntheticScreen(width(state), height(state));
  const std::size_t n = src.byteSize() / sizeof(Pixel);
  for (auto _ : state) {
    const Pixel sum = std::accumulate(src.data(), src.data() + n, Pixel{0});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.byteSize()));
  setPerOp(state, double(n));
}
BENCHMARK(BM_FrameRead)->Apply(Screens);

// One mouse move of the Measure tool: wipe the old crosshair, scan, draw the new one,
// collect the repaint rectangles. The cursor sits in the plain middle (full-width and
// nearly full-height runs) and moves by a pixel each time.
void BM_MeasureMove(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  MarkedPicture ov;
  ov.load(capture);
  int k = 0;
  for (auto _ : state) {
    const int X = w / 2 + (k & 31), Y = h / 2 + (k & 15);
    ++k;
    ov.restore(capture);
    const Bounds b = MeasureScan(capture, X, Y, w, h, {});
    ov.line(b.XMin, Y, b.XMax, Y, kPen);
    ov.line(X, b.YMin, X, b.YMax, kPen);
    auto dirty = ov.takeDirty();
    benchmark::DoNotOptimize(dirty.data());
  }
  setPerOp(state, double(w) + h);
}
BENCHMARK(BM_MeasureMove)->Apply(Screens);

// The detection's worst case: a full-screen drag over one colour reads every pixel.
void BM_DetectFullScreenPlain(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture(w, h, kBackground);
  for (auto _ : state) {
    const Bounds b = DetectObjectBounds(capture, 0, 0, w - 1, h - 1, {10, 10, 10});
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture.byteSize()));
  setPerOp(state, double(w) * h);
}
BENCHMARK(BM_DetectFullScreenPlain)->Apply(Screens);

// A typical detection: a full-screen drag over the desktop picture.
void BM_DetectFullScreenDesktop(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  for (auto _ : state) {
    const Bounds b = DetectObjectBounds(capture, w / 4, h / 4, w - 1, h - 1, {10, 10, 10});
    benchmark::DoNotOptimize(b);
  }
  setPerOp(state, double(w) * h * 9 / 16);
}
BENCHMARK(BM_DetectFullScreenDesktop)->Apply(Screens);

// Tinting a full-screen box: restore around it, blend it from the capture.
void BM_TintFullScreen(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  MarkedPicture ov;
  ov.load(capture);
  int k = 0;
  for (auto _ : state) {
    const int shrink = k++ & 7;
    ov.tint(capture, shrink, shrink, w, h, rgb(0, 120, 255));
    auto dirty = ov.takeDirty();
    benchmark::DoNotOptimize(dirty.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture.byteSize()));
  setPerOp(state, double(w) * h);
}
BENCHMARK(BM_TintFullScreen)->Apply(Screens);

// The save pipeline's background removal over a full-screen cut-out (the cut-out is
// rebuilt outside the timing each time).
void BM_MakeTransparentFullScreen(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  const Raster cut = cutOut(capture, {0, 0, w, h, 0});
  Raster img = cut;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(img.data(), cut.data(), cut.byteSize());
    state.ResumeTiming();
    const std::size_t n = makeTransparent(img, toGraphicsColor(kBackground), {4, 4, 4});
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * img.byteSize()));
  setPerOp(state, double(w) * h);
}
BENCHMARK(BM_MakeTransparentFullScreen)->Apply(Screens);

void BM_CutOutFullScreen(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  for (auto _ : state) {
    Raster cut = cutOut(capture, {0, 0, w, h, 0});
    benchmark::DoNotOptimize(cut.data());
  }
  setPerOp(state, double(w) * h);
}
BENCHMARK(BM_CutOutFullScreen)->Apply(Screens);

// Dragging a handle of a 400 by 300 detection: wipe, outline, repaint rectangles.
void BM_HandleDragMove(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  MarkedPicture ov;
  ov.load(capture);
  ov.takeDirty();
  int k = 0;
  for (auto _ : state) {
    const int d = k++ & 63;
    ov.restore(capture);
    ov.outline(w / 2 + d, h / 2 + d, w / 2 + 400 + d, h / 2 + 300 + d, kPen);
    auto dirty = ov.takeDirty();
    benchmark::DoNotOptimize(dirty.data());
  }
  setPerOp(state, 2.0 * (400 + 300));
}
BENCHMARK(BM_HandleDragMove)->Apply(Screens);

// The multi-object Measure move: ten outlined slots, the scan on the overlay, crosshair.
void BM_MultiObjectMeasureMove(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  ToolState s;
  std::array<bool, kUsedSlotCount> checked{};
  for (int i = 0; i < kUsedSlotCount; ++i) {
    const int x = w / 8 + (i % 5) * (w / 6), y = h / 8 + (i / 5) * (h / 3);
    StoreObject(s, i, x, y, x + w / 8, y + h / 5, 0);
    checked[static_cast<std::size_t>(i)] = true;
  }
  MarkedPicture ov;
  ov.load(capture);
  int k = 0;
  for (auto _ : state) {
    const int X = w / 2 + (k & 31), Y = h / 2 + (k & 15);
    ++k;
    DrawObjects(ov, capture, s, checked, kPen);
    const Bounds b = MeasureScan(ov.image(), X, Y, w, h, {});
    ov.line(b.XMin, Y, b.XMax, Y, kPen);
    ov.line(X, b.YMin, X, b.YMax, kPen);
    auto dirty = ov.takeDirty();
    benchmark::DoNotOptimize(dirty.data());
  }
  setPerOp(state, 0);
}
BENCHMARK(BM_MultiObjectMeasureMove)->Apply(Screens);

// The magnifier move of the colour picker: wipe, magnify, repaint rectangles.
void BM_MagnifierMove(benchmark::State& state) {
  const int w = width(state), h = height(state);
  const Raster capture = syntheticScreen(w, h);
  MarkedPicture ov;
  ov.load(capture);
  int k = 0;
  for (auto _ : state) {
    const int X = w / 2 + (k & 31), Y = h / 2 + (k & 15);
    ++k;
    ov.restore(capture);
    ov.magnifier(capture, X, Y);
    auto dirty = ov.takeDirty();
    benchmark::DoNotOptimize(dirty.data());
  }
  setPerOp(state, 200.0 * 200);
}
BENCHMARK(BM_MagnifierMove)->Apply(Screens);

// A Wayland output's buffer made upright at capture: as it stands (a row copy), turned a
// quarter (rows become columns, copied in tiles) and a half (rows copied backwards).
void BM_CopyUpright(benchmark::State& state) {
  const Raster src = syntheticScreen(width(state), height(state));
  const auto transform = outputTransformFrom(static_cast<int>(state.range(2)));
  Raster dst;
  for (auto _ : state) {
    copyUpright(src.data(), src.width(), src.height(),
                src.stride() * static_cast<std::ptrdiff_t>(sizeof(Pixel)), false, transform, dst);
    benchmark::ClobberMemory();
  }
  setPerOp(state, double(src.width()) * src.height());
}
BENCHMARK(BM_CopyUpright)
    ->ArgsProduct({{3840}, {2160}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Not an operation of ours: one column written down a frame with packed rows (stride ==
// width) and with rows padded by 16 pixels. The vertical crosshair, its restore and the
// vertical scan are column walks; with 15360-byte rows (4K) a column falls into few cache
// sets and no longer fits the L2, which is why the Measure move grows faster than the
// frame's height.
void BM_ColumnWrite(benchmark::State& state) {
  const std::ptrdiff_t stride = state.range(0), rows = state.range(1);
  std::vector<Pixel> buf(static_cast<std::size_t>(stride * rows), kBackground);
  int k = 0;
  for (auto _ : state) {
    Pixel* p = buf.data() + (k++ & 31);
    for (std::ptrdiff_t y = 0; y < rows; ++y) p[y * stride] = kPen;
    benchmark::ClobberMemory();
  }
  setPerOp(state, double(rows));
}
BENCHMARK(BM_ColumnWrite)
    ->Args({3840, 2160})
    ->Args({3856, 2160})
    ->Args({1920, 1080})
    ->Args({1936, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
