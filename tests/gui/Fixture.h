#pragma once
// A main window and settings dialog wired as the program wires them, over a fake screen.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <memory>
#include <vector>

#include "FakeScreenSource.h"
#include "platform/Dock.h"
#include "settings/FormSetting.h"
#include "shell/FormMain.h"
#include "shell/OverlayView.h"
#include "widgets/Shape.h"

namespace tess::test {

// What the dock was asked to do; outlives the window that owns the dock. `caps` is the
// desktop the fake dock plays: a manager asked to minimise records the ask (the test plays
// the manager's answer), a manager with a dock area lets the strip be concealed.
struct DockLog {
  bool docked = false;
  int docks = 0, undocks = 0, height = 0;
  DesktopCapabilities caps;
  std::vector<QWidget*> minimiseAsks;
  bool stripBlanked = false;
  QScreen* commandMonitor = nullptr;  // the pointer's monitor; null: the primary
};

class RecordingDock : public Dock {
 public:
  explicit RecordingDock(DockLog* log) : log_(log) {}
  void dock(QWidget*, int h) override {
    log_->docked = true;
    log_->height = h;
    ++log_->docks;
  }
  void undock() override {
    log_->docked = false;
    ++log_->undocks;
  }
  bool isDocked() const override { return log_->docked; }
  DesktopCapabilities capabilities() const override { return log_->caps; }
  bool minimize(QWidget* w) override {
    if (log_->caps.minimise != MinimiseWay::AskManager) return false;
    log_->minimiseAsks.push_back(w);
    return true;
  }
  bool blank(QWidget*, bool on) override {
    if (!log_->caps.keepStripMapped) return false;
    log_->stripBlanked = on;
    return true;
  }
  QScreen* monitorForCommand() override {
    return log_->commandMonitor ? log_->commandMonitor : QGuiApplication::primaryScreen();
  }

 private:
  DockLog* log_;
};

// A control of the window, found by its object name as a user finds it by its place. The
// main window's controls are on the strip or on the overlay window.
template <typename W = QWidget>
W* child(const QWidget& form, const char* name) {
  W* w = form.findChild<W*>(QString::fromLatin1(name));
  if (const auto* m = qobject_cast<const TFormMain*>(&form); !w && m)
    w = m->overlayWindow()->findChild<W*>(QString::fromLatin1(name));
  if (!w) qFatal("no control %s", name);
  return w;
}

// What the overlay shows.
inline const Raster& overlayOf(const TFormMain& m) {
  return *child<OverlayView>(m, "ImageMain")->picture();
}

// A mouse event on a handle with the pointer at `at` on the overlay, in logical pixels
// (fractional where a device pixel lies between two); the left button is held from the
// press to the release.
inline void handleMouse(Shape* handle, QEvent::Type type, QPointF at,
                        Qt::KeyboardModifiers k = Qt::NoModifier) {
  const QPointF local = at - QPointF(handle->pos());
  const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(type, local, handle->mapToGlobal(local), b, held, k);
  QApplication::sendEvent(handle, &e);
}

// A move of the pointer over the overlay to (x, y), sent directly: QTest::mouseMove drops a
// move to where the cursor already is, and on Windows only moves the cursor.
inline void moveOnOverlay(const TFormMain& m, QPointF at, Qt::MouseButtons held = Qt::NoButton) {
  auto* view = child<OverlayView>(m, "ImageMain");
  QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(view, &e);
}

inline QSize screenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

// The window the user sees: the full-screen overlay while a capture is up, else the strip.
inline QWidget& shownWindow(TFormMain& m) {
  return m.overlayUp() ? *m.overlayWindow() : static_cast<QWidget&>(m);
}

struct Fixture {
  explicit Fixture(Raster picture = Raster(screenSize().width(), screenSize().height(),
                                           rgb(255, 255, 255)),
                   const DesktopCapabilities& caps = {}) {
    dock.caps = caps;
    auto s = std::make_unique<FakeScreenSource>(std::move(picture));
    auto d = std::make_unique<RecordingDock>(&dock);
    screen = s.get();
    main = std::make_unique<TFormMain>(std::move(s), std::move(d));
    settings = std::make_unique<TFormSetting>();
    main->setFormSetting(settings.get());
    main->reportError = [this](const QString& m) { errors << m; };
    main->show();
  }
  const ToolState& st() const { return main->session().state(); }
  QString clipboard() const { return QGuiApplication::clipboard()->text(); }

  DockLog dock;
  FakeScreenSource* screen;
  std::unique_ptr<TFormMain> main;
  std::unique_ptr<TFormSetting> settings;
  QStringList errors;
};

}  // namespace tess::test
