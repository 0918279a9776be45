#include "OverlayWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace tess {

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
