// A minimal screen reader on the program's Wayland code: reads the primary output once
// with WaylandScreenSource and writes the raster's pixels out, so that a test can compare
// them with grim's pixel for pixel.
//
//   wl_capture_probe --out FILE
//
// FILE gets packed rows, the bytes as they sit in memory (B, G, R, A); stdout one JSON
// line with the size and the time the read took.

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "WaylandScreenSource.h"

namespace {

using namespace tess;

bool writeRaw(const Raster& r, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (int y = 0; y < r.height() && ok; ++y)
    ok = std::fwrite(r.row(y), 4, static_cast<std::size_t>(r.width()), f) ==
         static_cast<std::size_t>(r.width());
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "wayland");
  QGuiApplication app(argc, argv);
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "wl_capture_probe: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  auto src = WaylandScreenSource::create();
  if (!src) {
    std::fprintf(stderr, "wl_capture_probe: not on Wayland\n");
    return 1;
  }
  Raster r;
  const auto t0 = std::chrono::steady_clock::now();
  try {
    src->grab(r);
  } catch (const ScreenError& e) {
    std::fprintf(stderr, "wl_capture_probe: %s\n", e.what());
    return 1;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!out.empty() && !writeRaw(r, out)) {
    std::fprintf(stderr, "wl_capture_probe: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("{\"width\": %d, \"height\": %d, \"read_ms\": %.3f}\n", r.width(), r.height(), ms);
  return 0;
}
