// kwin_shot: the screen as KWin's ScreenShot2 gives it, in device pixels and without the
// pointer, written as a binary PPM; the end-to-end tests' own eyes on KWin, apart from the
// program's reader. KWin answers only a program whose .desktop file asks for the interface.
//
//   kwin_shot OUT.ppm [SCREEN]     (SCREEN: an output's name; default the whole workspace)
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kwin_shot OUT.ppm [SCREEN]\n");
    return 2;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 1;
  const bool one = argc > 2;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
      QStringLiteral("org.kde.KWin.ScreenShot2"),
      one ? QStringLiteral("CaptureScreen") : QStringLiteral("CaptureWorkspace"));
  if (one) call << QString::fromLocal8Bit(argv[2]);
  call << QVariantMap{{QStringLiteral("native-resolution"), true},
                      {QStringLiteral("include-cursor"), false}}
       << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  QByteArray data;
  std::thread reader([&] {
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) data.append(buf, n);
  });
  QVariantMap r;
  {
    // The pending call keeps the message it sent, and with it a copy of the pipe's write
    // end: it goes before the read can end.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 15000);
    call = QDBusMessage();
    ::close(fds[1]);
    pending.waitForFinished();
    QDBusPendingReply<QVariantMap> reply = pending;
    if (reply.isError()) {
      std::fprintf(stderr, "kwin_shot: %s: %s\n", qPrintable(reply.error().name()),
                   qPrintable(reply.error().message()));
      std::_Exit(1);
    }
    r = reply.value();
  }
  reader.join();
  const int w = r.value(QStringLiteral("width")).toInt();
  const int h = r.value(QStringLiteral("height")).toInt();
  const int stride = r.value(QStringLiteral("stride")).toInt();
  const auto format = QImage::Format(r.value(QStringLiteral("format")).toInt());
  if (w <= 0 || h <= 0 || data.size() < qint64(stride) * h) {
    std::fprintf(stderr, "kwin_shot: %lld bytes for %dx%d\n", static_cast<long long>(data.size()),
                 w, h);
    return 1;
  }
  const QImage img = QImage(reinterpret_cast<const uchar*>(data.constData()), w, h, stride, format)
                         .convertToFormat(QImage::Format_RGB888);
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly)) return 1;
  out.write(QByteArray("P6\n") + QByteArray::number(w) + ' ' + QByteArray::number(h) + "\n255\n");
  for (int y = 0; y < h; ++y)
    out.write(reinterpret_cast<const char*>(img.constScanLine(y)), qint64(w) * 3);
  return 0;
}
