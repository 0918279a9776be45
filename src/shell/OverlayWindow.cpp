#include "shell/OverlayWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace tess {

void OverlayWindow::paintAhead() {
  if (!isVisible() || testAttribute(Qt::WA_Mapped)) return;
  // Qt paints a top-level window only once the window system has shown it (WA_Mapped, set
  // on the first Expose). Set early, the paint goes into the window's buffer now; the
  // Expose sets it again, finds nothing left to paint and sends the buffer.
  setAttribute(Qt::WA_Mapped);
  repaint();
}

void OverlayWindow::keyPressEvent(QKeyEvent* e) {
  if (onKey) {
    onKey(e);
    return;
  }
  QWidget::keyPressEvent(e);
}

void OverlayWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && onStateChange) onStateChange(e);
}

void OverlayWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (onResize) onResize();
}

void OverlayWindow::closeEvent(QCloseEvent* e) {
  if (onClose)
    onClose(e);
  else
    QWidget::closeEvent(e);
}

}  // namespace tess
