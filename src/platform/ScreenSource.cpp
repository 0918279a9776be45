#include "ScreenSource.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstring>

#ifdef TESS_HAVE_XCB
#include "X11ScreenSource.h"
#endif

namespace tess {

void QtScreenSource::grab(Raster& out) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) throw ScreenError("There is no screen to capture.");
  const QImage img = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  if (img.isNull()) throw ScreenError("The screen could not be read.");
  out.reshape(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y) {
    const auto* src = reinterpret_cast<const Pixel*>(img.constScanLine(y));
    Pixel* dst = out.row(y);
    for (int x = 0; x < img.width(); ++x) dst[x] = src[x] | kOpaque;
  }
}

std::unique_ptr<ScreenSource> createScreenSource() {
#ifdef TESS_HAVE_XCB
  if (auto x11 = X11ScreenSource::create()) return x11;
#endif
  return std::make_unique<QtScreenSource>();
}

}  // namespace tess
