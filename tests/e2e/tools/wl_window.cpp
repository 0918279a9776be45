// An ordinary window for the Wayland end-to-end tests: a plain colour under a white band
// along its top edge, to see where the compositor tiles it (the band shows a move of the
// window, which the plain colour would not) and whether it is drawn under or over the
// program's surfaces.
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QWidget>

namespace {

class Window : public QWidget {
 public:
  explicit Window(const QColor& colour) : colour_(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), colour_);
    p.fillRect(0, 0, width(), 8, Qt::white);
  }

 private:
  QColor colour_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w(QColor(argc > 1 ? argv[1] : "#204060"));
  w.setWindowTitle(QStringLiteral("tess-tiled"));
  w.show();
  return QApplication::exec();
}
