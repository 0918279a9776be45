#pragma once
// The full-screen window the capture is shown in. It is a window of its own, apart from
// the docked strip, and keeps its size between captures: a window that shrank to the
// strip and grew back would get a fresh full-screen paint buffer from Qt each time (33 MB
// at 4K, ~8,000 page faults, most of a capture's time). The toolbar moves into it while
// it is up; everything else on it (picture, handles, panels) lives here.

#include <QWidget>
#include <functional>

namespace tess {

class OverlayWindow : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayWindow(QWidget* parent = nullptr) : QWidget(parent) {}

  // What the main window does with this window's events.
  std::function<void(QKeyEvent*)> onKey;       // keys no control took
  std::function<void(QEvent*)> onStateChange;  // minimised, restored, full screen
  std::function<void()> onResize;
  std::function<void(QCloseEvent*)> onClose;

  // Paints the window now, while the window manager is still mapping it, instead of when
  // the server's Expose comes back: that Expose then only has the picture sent (at 4K the
  // paint is a few milliseconds of its own). Nothing to do for a window already on the
  // screen, which is painted as usual. Only where the window system keeps a hidden
  // window's buffer (paintBeforeMap): a Wayland surface may not be given a picture before
  // the compositor has configured it.
  void paintAhead();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};

}  // namespace tess
