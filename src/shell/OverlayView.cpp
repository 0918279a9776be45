#include "shell/OverlayView.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <utility>

#include "platform/Pointer.h"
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
  const qreal dpr = devicePixelRatioF();
  // At a fractional output scale on Wayland Qt 6.4 rounds the window's ratio up (1.5 is
  // 2) and the compositor shrinks the window: the captured picture, one pixel per device
  // pixel, then has its own ratio to the screen's logical size, which the picture and the
  // tools go by.
  const Raster* const picture = this->picture();
  if (picture && !picture->isEmpty() && screen() &&
      QGuiApplication::platformName() == QLatin1String("wayland")) {
    const QSize logical = screen()->geometry().size();
    const qreal real = picture->width() / static_cast<qreal>(logical.width());
    const qreal realDown = picture->height() / static_cast<qreal>(logical.height());
    if (real > dpr - 1 && real < dpr - 0.01 && std::abs(real - realDown) < 0.01) return real;
  }
  return dpr;
}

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
  // Wayland hands positions over in 1/256 of a logical pixel: at scale 1.5 the left edge of
  // device pixel 1001 comes as 1000.998. The slack is less than the step between two
  // positions, so no other position moves to the next pixel.
  const qreal slack = s / 400;
  return {static_cast<int>(std::floor(p.x() * s + slack)),
          static_cast<int>(std::floor(p.y() * s + slack))};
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
  } else if (const WindowPointer* wp = windowPointer();
             wp && wp->window && wp->window == window()->windowHandle()) {
    // Elsewhere (Wayland) the window's own event, when it is this one's (within the logical
    // pixel the widget's position was rounded by).
    const QPointF exact = wp->position - QPointF(mapTo(window(), QPoint(0, 0)));
    if (std::abs(exact.x() - p.x()) <= 1.0 && std::abs(exact.y() - p.y()) <= 1.0)
      d = devicePoint(exact);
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
