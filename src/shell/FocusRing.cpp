#include "shell/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace tess {

FocusRing::FocusRing(QWidget* bar) : QWidget(bar), bar_(bar) {
  setObjectName(QStringLiteral("FocusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != this) w->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Shortcut:
      // Looked at once the control has dealt with the event: an ambiguous mnemonic marks
      // the focus as the keyboard's only after it has moved it, or without moving it when
      // the control had it already.
      QMetaObject::invokeMethod(this, &FocusRing::follow, Qt::QueuedConnection);
      break;
    default:
      break;
  }
  return false;
}

void FocusRing::follow() {
  QWidget* focus = QApplication::focusWidget();
  // Shown when the style would show its own sign: the focus came from the keyboard (Tab, a
  // mnemonic), not from a click.
  if (!focus || focus->parentWidget() != bar_ || !focus->isVisible() ||
      !focus->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    hide();
    return;
  }
  setGeometry(focus->geometry().adjusted(-kWidth, -kWidth, kWidth, kWidth));
  setMask(QRegion(rect()) - QRegion(rect().adjusted(kWidth, kWidth, -kWidth, -kWidth)));
  raise();
  show();
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);  // the mask leaves the ring
}

}  // namespace tess
