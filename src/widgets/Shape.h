#pragma once
// A rectangle shape: filled with its brush colour, outlined with its pen colour. Used for
// colour swatches and the object handles.

#include <QColor>
#include <QMouseEvent>
#include <QWidget>

namespace tess {

class Shape : public QWidget {
  Q_OBJECT
 public:
  explicit Shape(QWidget* parent = nullptr);

  QColor brushColor() const { return brush_; }
  QColor penColor() const { return pen_; }
  void setBrushColor(const QColor& c);
  void setPenColor(const QColor& c);

 signals:
  void mousePressed(QMouseEvent* event);
  void mouseMoved(QMouseEvent* event);
  void mouseReleased(QMouseEvent* event);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override { emit mousePressed(e); }
  void mouseMoveEvent(QMouseEvent* e) override { emit mouseMoved(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { emit mouseReleased(e); }

 private:
  QColor brush_ = Qt::white;
  QColor pen_ = Qt::black;
};

}  // namespace tess
