// The Wayland dock made, docked and destroyed over and over on one connection, then the
// application ended as the program ends it; prints "ok" and exits 0 when it lived through
// all of it (test_wayland_teardown.py).
//
//   wl_dock_cycle [CYCLES]
//
// Each destroyed band is answered by the compositor after the dock has gone (the release of
// the band's buffer, the last configure of its surface). An answer for an object still alive
// on the dock's destroyed event queue is filed by Qt's reader into freed memory; in the
// program that shows only now and then, at its exit, and here at once, the dock going
// right after it docked and Qt's reader taking in the answers before the next one is made.

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/wayland/OutputScale.h"
#include "platform/wayland/WaylandDock.h"

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
  qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    std::fprintf(stderr, "wl_dock_cycle: not on Qt's wayland platform\n");
    return 2;
  }
  // The output list behind the scale, which lives until the application goes.
  if (!tess::waylandOutputScale(QGuiApplication::primaryScreen())) {
    std::fprintf(stderr, "wl_dock_cycle: no scale from the output's mode\n");
    return 2;
  }
  QWidget strip;
  strip.resize(400, 32);
  for (int i = 0; i < cycles; ++i) {
    std::unique_ptr<tess::WaylandDock> dock = tess::WaylandDock::create();
    if (!dock) {
      std::fprintf(stderr, "wl_dock_cycle: the compositor offers no layer shell\n");
      return 2;
    }
    dock->dock(&strip, 32);
    if (!dock->isDocked()) {
      std::fprintf(stderr, "wl_dock_cycle: the band was not made\n");
      return 2;
    }
    dock.reset();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50) app.processEvents(QEventLoop::AllEvents, 10);
  }
  std::puts("ok");
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
