// A minimal screen reader on the program's Wayland code: reads the primary output with
// the reader the program would choose (wlr-screencopy, or the screenshot portal) and
// writes the raster's pixels out, so that a test can compare them with grim's pixel for
// pixel.
//
//   wl_capture_probe [--out FILE] [--source auto|screencopy|portal|kwin] [--repeat N] [--xcb]
//
// --source is the program's TESSARON_SCREEN_SOURCE switch, which it also honours. --xcb runs
// on Qt's X11 platform, as the program does on GNOME (under XWayland), with the reader it
// chooses there (named "xcb" in the JSON line). FILE
// gets the last read's packed rows, the bytes as they sit in memory (B, G, R, A); stdout
// one JSON line with the reader, the size and the time of each read (for the portal also
// the portal's own answer time, our read of its file, the decode and the conversion, and
// the file's URI; for KWin's ScreenShot2 its answer with the pixels and the conversion;
// "portal-after-kwin" where KWin refused and the portal read).

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/wayland/WaylandScreenSource.h"
#ifdef TESS_HAVE_PORTAL
#include "platform/kwin/KWinScreenSource.h"
#include "platform/portal/PortalScreenSource.h"
#endif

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

std::string list(const std::vector<double>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.3f", i ? ", " : "", v[i]);
    s += buf;
  }
  return s + "]";
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  int repeat = 1;
  bool xcb = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--source") && i + 1 < argc) {
      qputenv("TESSARON_SCREEN_SOURCE", argv[++i]);
    } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--xcb")) {
      xcb = true;
    } else {
      std::fprintf(stderr, "wl_capture_probe: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  qputenv("QT_QPA_PLATFORM", xcb ? "xcb" : "wayland");
  QGuiApplication app(argc, argv);
  std::unique_ptr<ScreenSource> src = createScreenSource();
  const char* name = "other";
  if (dynamic_cast<WaylandScreenSource*>(src.get())) name = "screencopy";
#ifdef TESS_HAVE_PORTAL
  auto* portal = dynamic_cast<PortalScreenSource*>(src.get());
  if (portal) name = "portal";
  auto* kwin = dynamic_cast<KWinScreenSource*>(src.get());
  if (kwin) name = "kwin";
#endif
  if (xcb) name = "xcb";
  if (!std::strcmp(name, "other")) {
    std::fprintf(stderr, "wl_capture_probe: not on Wayland\n");
    return 1;
  }
  Raster r;
  std::vector<double> reads, answers, files, decodes, converts;
  std::string uri;
  for (int i = 0; i < repeat; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    try {
      src->checkReadable();
      src->grabPrimary(r);
    } catch (const ScreenError& e) {
      std::fprintf(stderr, "wl_capture_probe: %s\n", e.what());
      return 1;
    }
    reads.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
#ifdef TESS_HAVE_PORTAL
    if (portal) {
      answers.push_back(portal->lastTimings().answerMs);
      files.push_back(portal->lastTimings().fileMs);
      decodes.push_back(portal->lastTimings().decodeMs);
      converts.push_back(portal->lastTimings().convertMs);
      uri = portal->lastTimings().uri;
    }
    if (kwin && kwin->granted()) {
      answers.push_back(kwin->lastTimings().answerMs);
      converts.push_back(kwin->lastTimings().convertMs);
    }
    if (kwin && !kwin->granted()) name = "portal-after-kwin";
#endif
  }
  if (!out.empty() && !writeRaw(r, out)) {
    std::fprintf(stderr, "wl_capture_probe: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("{\"source\": \"%s\", \"width\": %d, \"height\": %d, \"read_ms\": %s", name,
              r.width(), r.height(), list(reads).c_str());
  if (!answers.empty() && files.empty())
    std::printf(", \"answer_ms\": %s, \"convert_ms\": %s", list(answers).c_str(),
                list(converts).c_str());
  else if (!answers.empty())
    std::printf(
        ", \"answer_ms\": %s, \"file_ms\": %s, \"decode_ms\": %s, \"convert_ms\": %s, "
        "\"uri\": \"%s\"",
        list(answers).c_str(), list(files).c_str(), list(decodes).c_str(), list(converts).c_str(),
        uri.c_str());
  std::printf("}\n");
  return 0;
}
