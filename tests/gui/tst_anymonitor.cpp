// The capture command on two monitors: it freezes the monitor the desktop names (the one
// under the pointer), the overlay covers that monitor, Capture Screen there reads it again,
// Stop docks on the primary, and a change of that monitor ends the capture. Two offscreen
// screens, the other one left of the primary.

#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "Fixture.h"

#ifdef TESS_CAN_MOVE_SCREENS
#include <qpa/qwindowsysteminterface.h>
#endif

using namespace tess;
using namespace tess::test;

namespace {

QScreen* other() {
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) return s;
  return nullptr;
}

void press(TFormMain& m, const char* button) {
  QTest::mouseClick(child<QPushButton>(m, button), Qt::LeftButton);
}

}  // namespace

class AnyMonitor : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QVERIFY(other());
    QCOMPARE(other()->geometry(), QRect(-1024, -100, 1024, 768));
  }

  void commandFreezesTheNamedMonitorUntilStop() {
    Fixture f;
    TFormMain& m = *f.main;
    f.dock.commandMonitor = other();
    m.CaptureScreen();
    QVERIFY(m.overlayUp());
    QCOMPARE(f.screen->lastMonitor(), other());
    QCOMPARE(m.captureScreen(), other());
    QWidget* ov = m.overlayWindow();
    QCOMPARE(ov->geometry(), other()->geometry());
    QCOMPARE(ov->windowHandle()->screen(), other());
    QCOMPARE(child<QPushButton>(m, "BtnCapture")->window(), ov);

    // Capture Screen on that overlay: the same monitor, wherever the pointer is now.
    f.dock.commandMonitor = nullptr;
    press(m, "BtnCapture");
    QCOMPARE(f.screen->grabs(), 2);
    QCOMPARE(f.screen->lastMonitor(), other());
    QCOMPARE(ov->geometry(), other()->geometry());

    // Stop: the strip on the primary; its Capture Screen freezes the primary.
    press(m, "BitBtn1");
    QVERIFY(!m.overlayUp());
    QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(m.geometry()));
    press(m, "BtnCapture");
    QCOMPARE(f.screen->lastMonitor(), QGuiApplication::primaryScreen());
    QCOMPARE(ov->geometry(), QGuiApplication::primaryScreen()->geometry());
  }

  void commandMovesAnOverlayUpOnTheOtherMonitor() {
    Fixture f;
    TFormMain& m = *f.main;
    press(m, "BtnCapture");
    QCOMPARE(m.overlayWindow()->geometry(), QGuiApplication::primaryScreen()->geometry());
    f.dock.commandMonitor = other();
    m.CaptureScreen();
    QCOMPARE(f.screen->lastMonitor(), other());
    QCOMPARE(m.overlayWindow()->geometry(), other()->geometry());
    QVERIFY(m.overlayWindow()->isVisible());
  }

#ifdef TESS_CAN_MOVE_SCREENS
  void aChangeOfTheCapturedMonitorEndsTheCapture() {
    Fixture f;
    TFormMain& m = *f.main;
    f.dock.commandMonitor = other();
    m.CaptureScreen();
    QVERIFY(m.overlayUp());
    const QRect was(-1024, -100, 1024, 768);
    // A change of the primary alone, the same place: nothing ends.
    QWindowSystemInterface::handleScreenGeometryChange(
        QGuiApplication::primaryScreen(), QGuiApplication::primaryScreen()->geometry(),
        QGuiApplication::primaryScreen()->geometry());
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
    QVERIFY(m.overlayUp());
    // The other monitor's mode changes under the overlay: no stale picture stays.
    const QRect smaller(-800, -100, 800, 600);
    QWindowSystemInterface::handleScreenGeometryChange(other(), smaller, smaller);
    QWindowSystemInterface::flushWindowSystemEvents();
    QTRY_VERIFY(!m.overlayUp());
    QVERIFY(!m.overlayWindow()->isVisible());
    QVERIFY(!f.st().MyIsLoad);
    QCOMPARE(m.captureScreen(), QGuiApplication::primaryScreen());
    QWindowSystemInterface::handleScreenGeometryChange(other(), was, was);
    QWindowSystemInterface::flushWindowSystemEvents();
  }
#endif
};

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return 2;
  // The offscreen platform makes the screen whose name sorts first the primary.
  f.write(R"({"screens": [
    {"name": "b-other", "x": -1024, "y": -100, "width": 1024, "height": 768, "logicalDpi": 96},
    {"name": "a-primary", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96}]})");
  f.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  QApplication app(argc, argv);
  AnyMonitor test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_anymonitor.moc"
