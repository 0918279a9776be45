#include "platform/ScreenSource.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstring>
#include <optional>

#include "platform/PrimaryScreen.h"
#ifdef TESS_HAVE_WAYLAND
#include "platform/wayland/OutputScale.h"
#endif

namespace tess {

namespace {

// Platforms on which QScreen::grabWindow(0) returns the screen itself. Elsewhere (Wayland
// above all) it returns nothing or a black picture, and an overlay made of that would look
// like a screen with nothing on it.
bool qtCanReadScreen(const QString& platform) {
  return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
         platform == QLatin1String("offscreen");
}

}  // namespace

void QtScreenSource::checkReadable() const {
  const QString platform = QGuiApplication::platformName();
  if (!qtCanReadScreen(platform))
    throw ScreenError(
        QStringLiteral("The screen cannot be read on this desktop (Qt platform \"%1\"): it "
                       "does not let programs read the screen directly.\n\nTessaron reads the "
                       "screen through X11. Log in to an X11 session, or start Tessaron with "
                       "QT_QPA_PLATFORM=xcb to run it under XWayland.")
            .arg(platform)
            .toStdString());
}

void ScreenSource::grabPrimary(Raster& out) { grab(QGuiApplication::primaryScreen(), out); }

void QtScreenSource::grab(QScreen* monitor, Raster& out) {
  checkReadable();
  if (!monitor) throw ScreenError("There is no screen to capture.");
  const QImage img = monitor->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  if (img.isNull()) throw ScreenError("The screen could not be read.");
  out.reshape(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y) {
    const auto* src = reinterpret_cast<const Pixel*>(img.constScanLine(y));
    Pixel* dst = out.row(y);
    for (int x = 0; x < img.width(); ++x) dst[x] = src[x] | kOpaque;
  }
}

QRect primaryScreenDeviceRect() { return screenDeviceRect(QGuiApplication::primaryScreen()); }

qreal screenScale(const QScreen* screen) {
  if (!screen) return 1.0;
#ifdef TESS_HAVE_WAYLAND
  if (const std::optional<double> s = waylandOutputScale(screen)) return *s;
#endif
  return screen->devicePixelRatio();
}

QRect screenDeviceRect(const QScreen* screen) {
  if (!screen) return {};
  // Qt 6 keeps a screen's top-left corner in device pixels and scales only its size.
  const qreal dpr = screenScale(screen);
  const QRect g = screen->geometry();
  return {g.topLeft(), QSize(qRound(g.width() * dpr), qRound(g.height() * dpr))};
}

QRect desktopDeviceRect() {
  QRect all;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens) all |= screenDeviceRect(s);
  return all;
}

MonitorLayout primaryScreenLayout() { return screenLayout(QGuiApplication::primaryScreen()); }

MonitorLayout screenLayout(const QScreen* screen) {
  if (!screen) return {};
  return {screenDeviceRect(screen), screen->geometry(), screenScale(screen)};
}

}  // namespace tess
