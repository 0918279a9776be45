#include "shell/Timing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tess {

namespace {

const char* timingTarget() {
  const char* v = std::getenv("TESSARON_TIMING");
  return v && *v ? v : nullptr;
}

std::FILE* timingFile() {
  static std::FILE* const f = [] {
    const char* t = timingTarget();
    if (!t || std::strcmp(t, "1") == 0 || std::strcmp(t, "-") == 0) return stderr;
    std::FILE* file = std::fopen(t, "a");
    return file ? file : stderr;
  }();
  return f;
}

// Marks "flushed <window>" once a window's repaint, flush to the server included, is over:
// a queued call runs after the event that painted and flushed. That is how the script sees
// the docked strip on the screen, which has no paint handler of its own.
class FlushMarker : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || pending_ || !o->isWidgetType()) return false;
    pending_ = true;
    const QByteArray name = static_cast<QWidget*>(o)->window()->objectName().toUtf8();
    QMetaObject::invokeMethod(
        this,
        [this, name] {
          pending_ = false;
          timingMark("flushed", name.constData());
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  bool pending_ = false;
};

}  // namespace

extern const bool kTimingOn = timingTarget() != nullptr;

void timingWrite(const char* what, const char* detail) {
  // steady_clock is CLOCK_MONOTONIC on Linux: the clock of Python's time.monotonic_ns().
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
  std::FILE* f = timingFile();
  std::fprintf(f, "tessaron-timing %lld %s%s%s\n", ns, what, detail ? " " : "",
               detail ? detail : "");
  std::fflush(f);
}

void markFlushes() {
  static bool installed = false;
  if (kTimingOn && !installed && QCoreApplication::instance()) {
    installed = true;
    QCoreApplication::instance()->installEventFilter(new FlushMarker(QCoreApplication::instance()));
  }
}

}  // namespace tess
