#pragma once
// A main window and settings dialog wired as the program wires them, over a fake screen.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "Dock.h"
#include "FakeScreenSource.h"
#include "FormMain.h"
#include "FormSetting.h"

namespace tess::test {

// What the dock was asked to do; outlives the window that owns the dock.
struct DockLog {
  bool docked = false;
  int docks = 0, undocks = 0, height = 0;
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

 private:
  DockLog* log_;
};

inline QSize screenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

// The window the user sees: the full-screen overlay while a capture is up, else the strip.
inline QWidget& shownWindow(TFormMain& m) {
  return m.overlayUp() ? *m.overlayWindow() : static_cast<QWidget&>(m);
}

struct Fixture {
  explicit Fixture(Raster picture = Raster(screenSize().width(), screenSize().height(),
                                           rgb(255, 255, 255))) {
    auto s = std::make_unique<FakeScreenSource>(std::move(picture));
    auto d = std::make_unique<RecordingDock>(&dock);
    screen = s.get();
    main = std::make_unique<TFormMain>(std::move(s), std::move(d));
    settings = std::make_unique<TFormSetting>();
    main->setFormSetting(settings.get());
    main->reportError = [this](const QString& m) { errors << m; };
    main->show();
  }
  ToolState& st() { return main->state(); }
  QString clipboard() const { return QGuiApplication::clipboard()->text(); }

  DockLog dock;
  FakeScreenSource* screen;
  std::unique_ptr<TFormMain> main;
  std::unique_ptr<TFormSetting> settings;
  QStringList errors;
};

}  // namespace tess::test
