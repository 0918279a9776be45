#include "platform/x11/HideWatcher.h"

#include <QEvent>
#include <QGuiApplication>
#include <QtMath>

namespace tess::x11 {

HideWatcher::HideWatcher() {
  if (qGuiApp) qGuiApp->installEventFilter(this);
}

std::vector<Box> HideWatcher::uncovered() const {
  std::vector<Box> boxes;
  for (const Hidden& h : hidden_)
    if (h.window && !h.window->isVisible()) boxes.push_back(h.box);
  return boxes;
}

bool HideWatcher::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Hide && o->isWindowType()) {
    auto* w = static_cast<QWindow*>(o);
    if (w->handle()) {
      const qreal dpr = w->devicePixelRatio();
      const QRect f = w->frameGeometry();
      hidden_.push_back({w,
                         {qFloor(f.left() * dpr), qFloor(f.top() * dpr),
                          qCeil((f.right() + 1) * dpr), qCeil((f.bottom() + 1) * dpr)}});
    }
  }
  return false;
}

}  // namespace tess::x11
