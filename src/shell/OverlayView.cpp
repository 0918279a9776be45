#include "OverlayView.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <utility>

#include "Pointer.h"
#include "Timing.h"

namespace tess {

OverlayView::OverlayView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  markFlushes();
}

void OverlayView::setPicture(std::function<const Raster*()> picture) {
  picture_ = std::move(picture);
  update();
}

qreal OverlayView::scale() const { return devicePixelRatioF(); }

void OverlayView::updateDeviceRect(const Rect& r) {
  if (r.empty()) return;
  const qreal s = scale();
  const int l = static_cast<int>(std::floor(r.left / s));
  const int t = static_cast<int>(std::floor(r.top / s));
  const int rr = static_cast<int>(std::ceil(r.right / s));
  const int b = static_cast<int>(std::ceil(r.bottom / s));
  update(QRect(l, t, rr - l, b - t));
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
  const qreal s = scale();
  return {static_cast<int>(std::floor(p.x() * s + 1e-6)),
          static_cast<int>(std::floor(p.y() * s + 1e-6))};
}

QPoint OverlayView::eventPoint(const QPointF& p, bool evenUnscaled) const {
  QPoint d = devicePoint(p);
  const qreal s = scale();
  // Unscaled, the event's whole pixels are device pixels: no round trip to the server.
  if (s == 1.0 && !evenUnscaled) return d;
  if (const std::optional<QPoint> at = pointerOnDesktop()) {
    // Our top-left corner on the desktop, in device pixels: Qt keeps a screen's top-left
    // corner in device pixels and scales the distances from it.
    const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect screen = sc ? sc->geometry() : QRect();
    const QPointF from = QPointF(mapToGlobal(QPoint(0, 0)) - screen.topLeft());
    const QPoint origin = screen.topLeft() + (from * s).toPoint();
    const QPoint native = *at - origin;
    const int slack = static_cast<int>(std::ceil(s));
    if (std::abs(native.x() - d.x()) <= slack && std::abs(native.y() - d.y()) <= slack) d = native;
  }
  return d;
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
