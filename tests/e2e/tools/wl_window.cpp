// An ordinary window for the Wayland end-to-end tests: a plain colour, to see where the
// compositor tiles it and whether it is drawn under or over the program's surfaces.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle(QStringLiteral("tess-tiled"));
  QPalette p = w.palette();
  p.setColor(QPalette::Window, QColor(argc > 1 ? argv[1] : "#204060"));
  w.setPalette(p);
  w.setAutoFillBackground(true);
  w.show();
  return QApplication::exec();
}
