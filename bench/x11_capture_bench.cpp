// Reading the screen on X11: the program's reader (shared memory in bands, shared memory in
// one request, plain GetImage) against its floors measured in the same run: one frame
// memcpy into a padded raster and one bare MIT-SHM read of the whole screen. Qt's
// QScreen::grabWindow is the peer. Needs an X display (bench/whole_program.py starts an
// Xvfb at 3840x2160 and runs this on it):
//
//   DISPLAY=:N build-perf/bench/x11_capture_bench --benchmark_repetitions=9

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/MarkedPicture.h"
#include "core/Raster.h"
#include "platform/ScreenSource.h"
#include "platform/x11/RepaintWait.h"
#include "platform/x11/RootReader.h"
#include "platform/x11/X11ScreenSource.h"

namespace {

using namespace tess;

QSize screenSize() {
  const QScreen* s = QGuiApplication::primaryScreen();
  const qreal dpr = s->devicePixelRatio();
  return {qRound(s->geometry().width() * dpr), qRound(s->geometry().height() * dpr)};
}

void perFrame(benchmark::State& state) {
  const QSize sz = screenSize();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sz.width() * sz.height() *
                          4);
  state.counters["Mpix"] = sz.width() * sz.height() / 1e6;
}

// Floor: one frame copied from packed rows into the padded raster, row by row.
void BM_FrameMemcpy(benchmark::State& state) {
  const QSize sz = screenSize();
  std::vector<Pixel> src(static_cast<std::size_t>(sz.width()) * sz.height(), rgb(1, 2, 3));
  Raster dst(sz.width(), sz.height());
  for (auto _ : state) {
    for (int y = 0; y < sz.height(); ++y)
      std::memcpy(dst.row(y), src.data() + static_cast<std::size_t>(y) * sz.width(),
                  static_cast<std::size_t>(sz.width()) * 4);
    benchmark::ClobberMemory();
  }
  perFrame(state);
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the server writing the whole screen into a shared segment, nothing else.
void BM_ShmGetImageBare(benchmark::State& state) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* scr = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const QSize sz = screenSize();
  const std::size_t bytes = static_cast<std::size_t>(sz.width()) * sz.height() * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* addr = shmat(id, nullptr, 0);
  const xcb_shm_seg_t seg = xcb_generate_id(c);
  std::free(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
  shmctl(id, IPC_RMID, nullptr);
  auto readOnce = [&] {
    return xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, scr->root, 0, 0, static_cast<uint16_t>(sz.width()),
                          static_cast<uint16_t>(sz.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg,
                          0),
        nullptr);
  };
  std::free(readOnce());  // the segment's pages in place first
  for (auto _ : state) {
    auto* r = readOnce();
    if (!r) {
      state.SkipWithError("MIT-SHM read refused");
      break;
    }
    std::free(r);
  }
  xcb_shm_detach(c, seg);
  shmdt(addr);
  xcb_disconnect(c);
  perFrame(state);
}
BENCHMARK(BM_ShmGetImageBare)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: what Qt offers, converted to the raster as QtScreenSource does.
void BM_QtGrabWindow(benchmark::State& state) {
  Raster out;
  QtScreenSource qt;
  for (auto _ : state) qt.grabPrimary(out);
  perFrame(state);
}
BENCHMARK(BM_QtGrabWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's reader, read only (no settling): arg 0 = shared memory, 1 = plain; arg 1
// = rows per request (0: the whole screen in one request).
void BM_SourceRead(benchmark::State& state) {
  const bool plain = state.range(0) == 1;
  if (plain) setenv("TESSARON_X11_NO_SHM", "1", 1);
  auto src = X11ScreenSource::create();
  unsetenv("TESSARON_X11_NO_SHM");
  if (!src) {
    state.SkipWithError("not on X11");
    return;
  }
  x11::RootReader& reader = src->reader();
  reader.setBandRows(static_cast<int>(state.range(1)));
  const QSize sz = screenSize();
  Raster out;
  reader.read(0, 0, sz.width(), sz.height(), out);  // segment and raster in place first
  for (auto _ : state) reader.read(0, 0, sz.width(), sz.height(), out);
  if (reader.lastReport().sharedMemory == plain) state.SkipWithError("not the path asked for");
  perFrame(state);
}
BENCHMARK(BM_SourceRead)
    ->ArgNames({"plain", "band"})
    ->Args({0, 32})
    ->Args({0, 64})
    ->Args({0, 128})
    ->Args({0, 256})
    ->Args({0, 0})
    ->Args({1, 64})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the reader adds to the program's start: its own connection and the MIT-SHM and
// DAMAGE version queries.
void BM_SourceCreate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(X11ScreenSource::create());
}
BENCHMARK(BM_SourceCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

// grab() as the program calls it: the settling round trips and window checks, then the read
// (no window of ours is hidden here, so nothing is waited for).
void BM_SourceGrab(benchmark::State& state) {
  auto src = X11ScreenSource::create();
  Raster out;
  src->grabPrimary(out);
  for (auto _ : state) src->grabPrimary(out);
  state.counters["settle_ms"] =
      std::chrono::duration<double, std::milli>(src->repaintWait().lastReport().settle).count();
  perFrame(state);
}
BENCHMARK(BM_SourceGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

// grab() of one monitor of several (the capture command's monitor under the pointer): only
// its rectangle of the root is read, so the cost per pixel is the primary's. Registered in
// main(), one per monitor Qt knows; run on a server split into monitors:
//   xrandr --setmonitor LEFT 1280/320x1024/256+0+0 screen
//   xrandr --setmonitor *RIGHT 1920/480x1080/270+1280+0 none
void BM_SourceGrabMonitor(benchmark::State& state, QScreen* monitor) {
  auto src = X11ScreenSource::create();
  Raster out;
  src->grab(monitor, out);
  for (auto _ : state) src->grab(monitor, out);
  const double mpix = out.width() * out.height() / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * out.width() *
                          out.height() * 4);
  state.counters["Mpix"] = mpix;
  // Inverted rate: seconds per (iterations x Mpix / 1000), i.e. ms per Mpix.
  state.counters["ms_per_Mpix"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * mpix / 1e3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What the capture does after the read: the overlay and Save Object's picture become copies
// of it (same size as last time, so the buffers are reused).
void BM_CaptureCopies(benchmark::State& state) {
  const QSize sz = screenSize();
  const Raster capture(sz.width(), sz.height(), rgb(9, 8, 7));
  MarkedPicture overlay;
  Raster saveObj;
  overlay.load(capture);
  saveObj = capture;
  for (auto _ : state) {
    overlay.load(capture);
    saveObj = capture;
    benchmark::ClobberMemory();
  }
  perFrame(state);
}
BENCHMARK(BM_CaptureCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (QGuiApplication::screens().size() > 1)
    for (QScreen* s : QGuiApplication::screens())
      benchmark::RegisterBenchmark(("BM_SourceGrabMonitor/" + s->name().toStdString() +
                                    (s == QGuiApplication::primaryScreen() ? "/primary" : "/other"))
                                       .c_str(),
                                   BM_SourceGrabMonitor, s)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
