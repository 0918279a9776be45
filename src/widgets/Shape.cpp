#include "widgets/Shape.h"

#include <QPainter>

namespace tess {

Shape::Shape(QWidget* parent) : QWidget(parent) {}

void Shape::setBrushColor(const QColor& c) {
  if (c == brush_) return;
  brush_ = c;
  update();
}

void Shape::setPenColor(const QColor& c) {
  if (c == pen_) return;
  pen_ = c;
  update();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), brush_);
  p.setPen(pen_);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tess
