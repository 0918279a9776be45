#include "shell/OverlayView.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/DevicePixels.h"
#include "platform/Pointer.h"
#include "platform/PrimaryScreen.h"
#include "shell/Timing.h"

namespace tess {

namespace {

// Qt 6.4 hands a widget its mouse position in whole logical pixels, though the event its
// window got has the exact one (on Wayland at scale 2 the compositor's 378.5 becomes 379
// for the widget). The last position a window was given is kept here.
class WindowPointer : public QObject {
 public:
  QPointer<QWindow> window;
  QPointF position;

  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (watched->isWindowType()) {
          window = static_cast<QWindow*>(watched);
          position = static_cast<QMouseEvent*>(e)->position();
        }
        break;
      default:
        break;
    }
    return false;
  }
};

const WindowPointer* windowPointer() {
  static QPointer<WindowPointer> tracker;
  if (!tracker && qApp) {
    tracker = new WindowPointer;
    tracker->setParent(qApp);
    qApp->installEventFilter(tracker);
  }
  return tracker;
}

}  // namespace

OverlayView::OverlayView(QWidget* parent) : QWidget(parent) {
  windowPointer();
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  markFlushes();
}

void OverlayView::setPicture(std::function<const Raster*()> picture) {
  picture_ = std::move(picture);
  update();
}

qreal OverlayView::scale() const {
  const Raster* const picture = this->picture();
  const Extent shown = picture ? Extent{picture->width(), picture->height()} : Extent{};
  const QSize logical = screen() ? screen()->geometry().size() : QSize();
  // The output's own scale, not the window's ratio, which Qt 6.4 rounds up on Wayland.
  const qreal output = screen() ? screenScale(screen()) : devicePixelRatioF();
  return overlayScale(output, shown, {logical.width(), logical.height()}, ratioMayBeRounded_);
}

void OverlayView::updateDeviceRect(const Rect& r) {
  if (r.empty()) return;
  const Rect l = logicalCover(r, scale());
  update(QRect(l.left, l.top, l.width(), l.height()));
}

void OverlayView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const Raster* const picture = this->picture();
  if (!picture || picture->isEmpty()) {
    p.fillRect(e->rect(), Qt::black);
    timingMark("paint", "empty");
    return;
  }
  // Wrap the raster without copying; the device pixel ratio makes one raster pixel one
  // screen pixel.
  QImage img(reinterpret_cast<const uchar*>(picture->data()), picture->width(), picture->height(),
             static_cast<qsizetype>(picture->stride() * 4), QImage::Format_RGB32);
  img.setDevicePixelRatio(scale());
  p.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect target = e->rect();
  const qreal s = scale();
  const QRectF source(target.x() * s, target.y() * s, target.width() * s, target.height() * s);
  p.drawImage(QRectF(target), img, source);
  const QRectF shown(0, 0, picture->width() / s, picture->height() / s);
  const QRegion outside = QRegion(target) - QRegion(shown.toAlignedRect());
  for (const QRect& r : outside) p.fillRect(r, Qt::black);
  emit painted();
  if (kTimingOn) {
    char area[48];
    std::snprintf(area, sizeof area, "%dx%d", target.width(), target.height());
    timingWrite("paint", area);
  }
}

QPoint OverlayView::devicePoint(const QPointF& p) const {
  const TPoint d = devicePixel({p.x(), p.y()}, scale());
  return {d.X, d.Y};
}

QPoint OverlayView::eventPoint(const QPointF& p, bool evenUnscaled) const {
  const qreal s = scale();
  // Unscaled, the event's whole pixels are device pixels: no round trip to the server.
  if (s == 1.0 && !evenUnscaled) return devicePoint(p);
  if (const std::optional<QPoint> at = pointerOnDesktop()) {
    const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
    const QPoint screenAt = sc ? sc->geometry().topLeft() : QPoint();
    const QPoint widgetAt = mapToGlobal(QPoint(0, 0));
    const TPoint origin =
        deviceOrigin({screenAt.x(), screenAt.y()}, {widgetAt.x(), widgetAt.y()}, s);
    const TPoint d = reconcilePointer(devicePixel({p.x(), p.y()}, s),
                                      {at->x() - origin.X, at->y() - origin.Y}, s);
    return {d.X, d.Y};
  }
  if (const WindowPointer* wp = windowPointer();
      wp && wp->window && wp->window == window()->windowHandle()) {
    // Elsewhere (Wayland) the window's own event, when it is this one's.
    const QPointF exact = wp->position - QPointF(mapTo(window(), QPoint(0, 0)));
    const TPoint d = reconcileWindowEvent({p.x(), p.y()}, {exact.x(), exact.y()}, s);
    return {d.X, d.Y};
  }
  return devicePoint(p);
}

void OverlayView::mousePressEvent(QMouseEvent* e) {
  const QPoint d = eventPoint(e->position());
  emit mouseDown(e->button(), e->modifiers(), d.x(), d.y());
}

void OverlayView::mouseMoveEvent(QMouseEvent* e) {
  timingMark("move");
  const QPoint d = eventPoint(e->position());
  emit mouseMove(e->modifiers(), d.x(), d.y());
}

void OverlayView::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint d = eventPoint(e->position());
  emit mouseUp(e->button(), e->modifiers(), d.x(), d.y());
}

}  // namespace tess
