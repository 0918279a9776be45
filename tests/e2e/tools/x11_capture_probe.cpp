// A minimal screen reader on the program's X11 code: reads the primary screen with
// X11ScreenSource and writes the raster's pixels out, so that a test can compare the shared
// memory path with the plain one pixel for pixel, and a benchmark can time a whole process
// that only reads the screen (the floor under every screenshot tool).
//
//   x11_capture_probe --out DIR [--grabs N] [--band ROWS] [--cover | --conceal]
//   x11_capture_probe --slow-window X,Y,W,H
//
// Writes DIR/grab-<k>.bgra (packed rows, the bytes as they sit in memory: B, G, R, A) and
// prints one JSON line per grab: size, path taken, addresses of the raster and of the
// shared segment (unchanged from grab to grab when the buffers are kept), times. Between
// grabs it reads a line "WxH" from stdin and waits until Qt reports a primary screen of
// that size, so the test can change the screen's size in between.
//
// --cover: before the first grab, cover the screen with a window of ours and hide it, as
// the program hides its overlay; it stays hidden for the later grabs. --conceal: the same
// window stays mapped and the reader takes it off the screen for the first grab, as the
// program does with its overlay where it can; after the grab it must come back on the
// screen, and it is hidden for the later grabs. --slow-window: a client for
// that case, in a process of its own: a window that takes 15 paints 3 ms apart to redraw itself
// after an Expose.

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/x11/RepaintWait.h"
#include "platform/x11/RootReader.h"
#include "platform/x11/X11ScreenSource.h"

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

QSize primarySize() {
  const QScreen* s = QGuiApplication::primaryScreen();
  const qreal dpr = s->devicePixelRatio();
  return {qRound(s->geometry().width() * dpr), qRound(s->geometry().height() * dpr)};
}

bool waitForSize(const QSize& want) {
  for (int i = 0; i < 500; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (primarySize() == want) return true;
    QThread::msleep(10);
  }
  return false;
}

class Cover : public QRasterWindow {
 public:
  explicit Cover(QColor c) : color_(c) {}
  bool painted = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), color_);
    painted = true;
  }

 private:
  QColor color_;
};

// Repaints itself in kSteps paints kStepMs apart whenever it is exposed, stripe by stripe,
// like an application that takes a few frames to redraw; between captures it shows all the
// stripes.
class SlowWindow : public QRasterWindow {
 public:
  static constexpr int kSteps = 15;
  static constexpr int kStepMs = 3;
  SlowWindow() {
    timer_.setInterval(kStepMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (++step_ >= kSteps) timer_.stop();
      update();
    });
  }

 protected:
  // Qt turns an Expose of a window it already shows into a spontaneous paint event.
  bool event(QEvent* e) override {
    if ((e->type() == QEvent::Expose || (e->type() == QEvent::Paint && e->spontaneous())) &&
        step_ >= kSteps) {
      step_ = 0;
      timer_.start();
    }
    return QRasterWindow::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(), size()), QColor(240, 240, 240));
    const int stripes = width() / 16 * std::min(step_, kSteps) / kSteps;
    for (int k = 0; k < stripes; ++k) p.fillRect(k * 16, 0, 12, height(), QColor(30, 170, 110));
  }

 private:
  QTimer timer_;
  int step_ = kSteps;
};

// Shows the window and processes events until it is on the screen.
void showAndWait(Cover& w) {
  w.show();
  for (int i = 0; i < 300 && !(w.isExposed() && w.painted); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  QThread::msleep(300);  // the window manager's frame, and the flush reaching the screen
  QCoreApplication::processEvents();
}

// Whether the whole screen shows the cover's magenta (every 7th pixel of every 7th row).
bool coverOnTop(X11ScreenSource& src, Raster& r) {
  src.reader().read(0, 0, primarySize().width(), primarySize().height(), r);
  for (int y = 0; y < r.height(); y += 7)
    for (int x = 0; x < r.width(); x += 7)
      if (r.at(x, y) != rgb(255, 0, 255)) return false;
  return true;
}

double ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  std::string out;
  int grabs = 1;
  int band = -1;
  bool cover = false, conceal = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--cover")) {
      cover = true;
    } else if (!std::strcmp(argv[i], "--conceal")) {
      cover = conceal = true;
    } else if (!std::strcmp(argv[i], "--slow-window") && hasValue) {
      int x = 0, y = 0, w = 0, h = 0;
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &w, &h) != 4) return 2;
      SlowWindow slow;
      slow.setFlags(Qt::Window | Qt::FramelessWindowHint);
      slow.setGeometry(x, y, w, h);
      slow.setTitle(QStringLiteral("slow-window"));
      slow.show();
      return QGuiApplication::exec();
    } else if (!std::strcmp(argv[i], "--out") && hasValue) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--grabs") && hasValue) {
      grabs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--band") && hasValue) {
      band = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "x11_capture_probe: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  auto src = X11ScreenSource::create();
  if (!src) {
    std::fprintf(stderr, "x11_capture_probe: not on X11\n");
    return 1;
  }
  if (band >= 0) src->reader().setBandRows(band);
  Raster r;
  // Hidden, not gone, while the screen is read, and for the later reads too: a window
  // hidden before an earlier read uncovers nothing new.
  std::unique_ptr<Cover> window;
  for (int k = 0; k < grabs; ++k) {
    if (k > 0) {
      char line[64] = {};
      if (!std::fgets(line, sizeof line, stdin)) return 1;
      int w = 0, h = 0;
      if (std::sscanf(line, "%dx%d", &w, &h) == 2 && !waitForSize(QSize(w, h))) {
        std::fprintf(stderr, "x11_capture_probe: the screen did not become %dx%d\n", w, h);
        return 1;
      }
    }
    if (k == 0 && cover) {
      window = std::make_unique<Cover>(QColor(255, 0, 255));
      window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      window->setGeometry(QGuiApplication::primaryScreen()->geometry());
      showAndWait(*window);
      // Above everything, or there is nothing to uncover: the whole screen is ours.
      if (!coverOnTop(*src, r)) {
        std::fprintf(stderr, "x11_capture_probe: the cover is not on top\n");
        return 1;
      }
      src->aboutToUncover();  // as the program does before its windows leave the screen
      if (!conceal) {
        window->hide();
      } else if (!src->conceal({window.get()})) {
        std::fprintf(stderr, "x11_capture_probe: the reader did not conceal the cover\n");
        return 1;
      }
    }
    try {
      src->grabPrimary(r);
    } catch (const ScreenError& e) {
      std::fprintf(stderr, "x11_capture_probe: %s\n", e.what());
      return 1;
    }
    if (k == 0 && conceal) {
      // Back on the screen once revealed and repainted (on the Expose the server sends).
      src->reveal();
      Raster again;
      bool back = false;
      for (int i = 0; i < 100 && !back; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        back = coverOnTop(*src, again);
      }
      if (!back) {
        std::fprintf(stderr, "x11_capture_probe: the concealed cover did not come back\n");
        return 1;
      }
      window->hide();
    }
    const auto& read = src->reader().lastReport();
    const auto& settle = src->repaintWait().lastReport();
    const std::string file = out.empty() ? "" : out + "/grab-" + std::to_string(k) + ".bgra";
    if (!file.empty() && !writeRaw(r, file)) {
      std::fprintf(stderr, "x11_capture_probe: cannot write %s\n", file.c_str());
      return 1;
    }
    std::printf(
        "{\"width\": %d, \"height\": %d, \"shared_memory\": %s, \"raster\": \"%p\", "
        "\"segment\": \"%p\", \"settle_ms\": %.3f, \"read_ms\": %.3f, "
        "\"waited_for_frames\": %s, \"waited_for_repaints\": %s, \"concealed\": %s, "
        "\"file\": \"%s\"}\n",
        r.width(), r.height(), read.sharedMemory ? "true" : "false",
        static_cast<const void*>(r.data()), src->reader().sharedSegment(), ms(settle.settle),
        ms(read.read), settle.waitedForFrames ? "true" : "false",
        settle.waitedForRepaints ? "true" : "false", settle.concealed ? "true" : "false",
        file.c_str());
    std::fflush(stdout);
  }
  return 0;
}
