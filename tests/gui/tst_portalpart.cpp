// The screenshot portal gives one picture of the whole desktop; the reader keeps the part of
// the monitor captured (the primary, or the capture command's), at its size in device pixels. Two
// monitors: the primary (800x600) at (0, 0), right of and lower than another (1000x600) at (-1000,
// -200), so the primary's part starts at (1000, 200) in the picture.

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/portal/PortalScreenSource.h"

using namespace tess;

namespace {

// Every pixel its own colour, so a part taken from the wrong place cannot match.
QImage desktopPicture(int scale) {
  QImage img(1800 * scale, 800 * scale, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int lx = x / scale, ly = y / scale;
      img.setPixel(x, y, qRgb(lx % 256, ly % 256, (lx / 256) * 32 + ly / 256));
    }
  return img;
}

}  // namespace

class PortalPart : public QObject {
  Q_OBJECT

 private slots:
  void primaryPart_data() {
    QTest::addColumn<int>("scale");
    QTest::newRow("picture at the desktop's scale") << 1;
    // grim scales every output to the largest scale: another monitor at scale 2 doubles
    // the primary's part, which comes back to the primary's own pixels.
    QTest::newRow("picture at twice the primary's scale") << 2;
  }

  void primaryPart() {
    QFETCH(int, scale);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 600));
    const QImage expected = desktopPicture(1).copy(1000, 200, 800, 600);
    const QImage got = monitorPartOfDesktop(desktopPicture(scale), QGuiApplication::primaryScreen())
                           .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got.size(), QSize(800, 600));
    QCOMPARE(got, expected);
  }

  // The other monitor, left of and above the primary: its part starts at the picture's
  // corner.
  void otherPart_data() { primaryPart_data(); }
  void otherPart() {
    QFETCH(int, scale);
    QScreen* other = nullptr;
    for (QScreen* s : QGuiApplication::screens())
      if (s != QGuiApplication::primaryScreen()) other = s;
    QVERIFY(other);
    QCOMPARE(other->geometry(), QRect(-1000, -200, 1000, 600));
    const QImage expected = desktopPicture(1).copy(0, 0, 1000, 600);
    const QImage got =
        monitorPartOfDesktop(desktopPicture(scale), other).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got.size(), QSize(1000, 600));
    QCOMPARE(got, expected);
  }

  // A picture the portal resampled (filtered to twice the size, or to another scale) holds
  // blends, not the monitor's pixels: the read fails and says so, it is not measured.
  void resampledIsRefused_data() {
    QTest::addColumn<QImage>("desktop");
    QImage blended = desktopPicture(2);
    blended.setPixel(2 * 1000 + 1, 2 * 200, qRgb(1, 2, 3));  // one blend in the primary's part
    QTest::newRow("twice the size, one square not of one colour") << blended;
    QTest::newRow("one and a half times the size")
        << desktopPicture(1).scaled(2700, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }

  void resampledIsRefused() {
    QFETCH(QImage, desktop);
    try {
      monitorPartOfDesktop(desktop, QGuiApplication::primaryScreen());
      QFAIL("a resampled picture was taken as the monitor's");
    } catch (const ScreenError& e) {
      QVERIFY2(QString::fromStdString(e.what()).contains(
                   QStringLiteral("not at the monitor's own 800x600")),
               e.what());
    }
  }
};

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return 2;
  // The test checks which of the two the offscreen platform made the primary.
  f.write(R"({"screens": [
    {"name": "b-other", "x": -1000, "y": -200, "width": 1000, "height": 600, "logicalDpi": 96},
    {"name": "a-primary", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96}]})");
  f.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  QGuiApplication app(argc, argv);
  PortalPart test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_portalpart.moc"
