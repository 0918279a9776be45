#include "platform/kwin/KWinScreenSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QVariantMap>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/PrimaryScreen.h"

namespace tess {

namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
// A 4K screen is read in about a second on a machine without a GPU.
constexpr int kTimeoutMs = 15000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Everything KWin writes into the pipe, until it closes its end.
QByteArray readAll(int fd, qsizetype expected) {
  QByteArray data;
  data.reserve(expected);
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return data;
}

}  // namespace

bool KWinScreenSource::offered() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(kService);
  return reply.isValid() && reply.value();
}

KWinScreenSource::KWinScreenSource(std::unique_ptr<ScreenSource> fallback)
    : fallback_(std::move(fallback)) {}

KWinScreenSource::~KWinScreenSource() = default;

void KWinScreenSource::checkReadable() const {
  if (refused_ && fallback_) fallback_->checkReadable();
}

void KWinScreenSource::grab(QScreen* monitor, Raster& out) {
  if (refused_) {
    if (!fallback_) throw ScreenError("KWin does not let Tessaron read the screen.");
    fallback_->grab(monitor, out);
    return;
  }
  if (!monitor) throw ScreenError("There is no screen to capture.");
  const QSize device = screenDeviceRect(monitor).size();

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw ScreenError("Tessaron could not make a pipe for KWin's screenshot.");
  const QVariantMap options{{QStringLiteral("native-resolution"), true},
                            {QStringLiteral("include-cursor"), false}};
  QDBusMessage call;
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    // Qt names a screen as KWin names its output.
    call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                          QStringLiteral("CaptureScreen"));
    call << monitor->name() << options;
  } else {
    // Under XWayland the X screen's coordinates are KWin's logical ones.
    const QRect g = monitor->geometry();
    call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CaptureArea"));
    call << g.x() << g.y() << static_cast<uint>(g.width()) << static_cast<uint>(g.height())
         << options;
  }
  call << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  const auto t0 = Clock::now();
  // Read while the call is under way: KWin writes before it answers, and a full pipe
  // would hold it up.
  QByteArray data;
  std::thread reader([&] {
    data = readAll(fds[0], static_cast<qsizetype>(device.width()) * device.height() * 4);
  });
  QVariantMap r;
  QDBusError error;
  {
    // The pending call keeps the message it sent, and with it a copy of the pipe's write
    // end: both go before the read can end (at KWin's close of its own copy).
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, kTimeoutMs));
    call = QDBusMessage();
    ::close(fds[1]);
    if (!watcher.isFinished()) {
      QEventLoop loop;
      QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const QDBusPendingReply<QVariantMap> reply = watcher;
    if (reply.isError())
      error = reply.error();
    else
      r = reply.value();
  }
  reader.join();
  ::close(fds[0]);
  if (error.isValid()) {
    if (error.name() == QLatin1String("org.kde.KWin.ScreenShot2.Error.NoAuthorized")) {
      // No grant in the program's .desktop file: the portal from now on.
      std::fprintf(stderr,
                   "tessaron: KWin does not grant org.kde.KWin.ScreenShot2 to this program "
                   "(no X-KDE-DBUS-Restricted-Interfaces in its installed .desktop file); "
                   "reading through the screenshot portal instead\n");
      refused_ = true;
      grab(monitor, out);
      return;
    }
    throw ScreenError(QStringLiteral("KWin could not take a screenshot: %1 (%2).")
                          .arg(error.message(), error.name())
                          .toStdString());
  }
  const double answerMs = msSince(t0);
  const int w = r.value(QStringLiteral("width")).toInt();
  const int h = r.value(QStringLiteral("height")).toInt();
  const qsizetype stride = r.value(QStringLiteral("stride")).toLongLong();
  const auto format = static_cast<QImage::Format>(r.value(QStringLiteral("format")).toInt());
  if (w <= 0 || h <= 0 || stride < static_cast<qsizetype>(w) * 4 || data.size() < stride * h)
    throw ScreenError(QStringLiteral("KWin's screenshot came incomplete (%1 bytes for %2x%3).")
                          .arg(data.size())
                          .arg(w)
                          .arg(h)
                          .toStdString());
  if (QSize(w, h) != device)
    throw ScreenError(
        QStringLiteral("KWin gives the screen as a picture of %1x%2 pixels, while the screen "
                       "has %3x%4 device pixels: Tessaron does not measure a resampled "
                       "picture.%5")
            .arg(w)
            .arg(h)
            .arg(device.width())
            .arg(device.height())
            .arg(QGuiApplication::platformName() == QLatin1String("wayland")
                     ? QString()
                     : QStringLiteral("\n\nUnder XWayland KWin scales X programs on a scaled "
                                      "screen; start Tessaron on Wayland (without "
                                      "QT_QPA_PLATFORM=xcb) to work in device pixels."))
            .toStdString());

  const auto t1 = Clock::now();
  out.reshape(w, h);
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
      format == QImage::Format_ARGB32_Premultiplied) {
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const Pixel*>(bytes + stride * y);
      Pixel* dst = out.row(y);
      for (int x = 0; x < w; ++x) dst[x] = src[x] | kOpaque;
    }
  } else {
    const QImage img = QImage(bytes, w, h, stride, format).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const Pixel*>(img.constScanLine(y));
      Pixel* dst = out.row(y);
      for (int x = 0; x < w; ++x) dst[x] = src[x] | kOpaque;
    }
  }
  last_ = {answerMs, msSince(t1)};
}

}  // namespace tess
