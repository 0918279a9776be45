#pragma once
// The overlay picture control: shows a raster one screen pixel per pixel (also on a
// scaled display) and reports mouse events in device pixels.

#include <QWidget>
#include <functional>

#include "core/Raster.h"

namespace tess {

class OverlayView : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayView(QWidget* parent = nullptr);

  // Where the picture shown is, asked at each paint (the raster behind it may change
  // between paints without a change of pixels); owned by the caller, alive while shown.
  void setPicture(std::function<const Raster*()> picture);
  const Raster* picture() const { return picture_ ? picture_() : nullptr; }

  // Repaints the part of the widget that shows the given device-pixel rectangle.
  void updateDeviceRect(const Rect& r);

  qreal scale() const;  // captured (device) pixels per logical pixel
  // The toolkit's ratio may be a rounded one (see DesktopCapabilities::ratioMayBeRounded).
  void setRatioMayBeRounded(bool rounded) { ratioMayBeRounded_ = rounded; }
  // The device pixel under a point of the widget (logical, fractional on a scaled screen).
  QPoint devicePoint(const QPointF& p) const;
  // The device pixel of a mouse event at `p`: where the windowing system can say exactly
  // where the pointer is (X11, whose events come in whole logical pixels on a scaled
  // display), that place, when it agrees with the event within a logical pixel; elsewhere
  // the exact position the window's own event had.
  QPoint eventPoint(const QPointF& p, bool evenUnscaled = false) const;

 signals:
  void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void mouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void painted();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::function<const Raster*()> picture_;
  bool ratioMayBeRounded_ = false;
};

}  // namespace tess
