// The windows' life on desktops that minimise in different ways, played by a fake dock:
// a manager asked to minimise, a dock area or layers that have no minimised state, the
// toolkit's own; and the primary monitor changing under the strip and the overlay.

#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "Fixture.h"
#include "core/WindowLifecycle.h"

#ifdef TESS_CAN_MOVE_SCREENS
#include <qpa/qwindowsysteminterface.h>
#endif

using namespace tess;
using namespace tess::test;

namespace {

constexpr DesktopCapabilities kAskManager{MinimiseWay::AskManager, false, true};
constexpr DesktopCapabilities kDockArea{MinimiseWay::Withdraw, true, false};
constexpr DesktopCapabilities kLayers{MinimiseWay::Withdraw, false, true};

Raster white() { return Raster(screenSize().width(), screenSize().height(), rgb(255, 255, 255)); }

void capture(TFormMain& m) {
  QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
  QVERIFY(m.overlayUp());
}

void minimise(TFormMain& m) {
  QTest::mouseClick(child<QPushButton>(m, "BtnMinimize"), Qt::LeftButton);
}

// The overlay as the user had it: full screen, the toolbar across its top.
void overlayIsBack(TFormMain& m) {
  QWidget* ov = m.overlayWindow();
  QTRY_VERIFY(ov->isVisible());
  QVERIFY(ov->windowState().testFlag(Qt::WindowFullScreen));
  QVERIFY(!ov->windowState().testFlag(Qt::WindowMinimized));
  QCOMPARE(child<QPushButton>(m, "BtnCapture")->window(), ov);
  QCOMPARE(m.lifecycle().phase(), Phase::Overlay);
}

}  // namespace

class TestLifecycle : public QObject {
  Q_OBJECT
  QRect startGeometry_;
  QRect startNative_;

 private slots:
  void initTestCase() {
    QScreen* s = QGuiApplication::primaryScreen();
    startGeometry_ = s->geometry();
    startNative_ = QRect(s->geometry().topLeft(), s->size() * s->devicePixelRatio());
  }

  void managerAskedKeepsTheBandUntilItHasMinimisedTheOverlay() {
    Fixture f(white(), kAskManager);
    TFormMain& m = *f.main;
    capture(m);
    QWidget* ov = m.overlayWindow();
    minimise(m);
    QCOMPARE(f.dock.minimiseAsks, std::vector<QWidget*>{ov});
    QVERIFY(f.dock.docked);  // nothing has happened yet
    QCOMPARE(m.lifecycle().phase(), Phase::MinimiseAsked);
    // The manager's answer.
    ov->setWindowState(ov->windowState() | Qt::WindowMinimized);
    QVERIFY(!f.dock.docked);
    QCOMPARE(m.lifecycle().phase(), Phase::Minimised);
    QVERIFY(m.overlayUp());
    // Back from the task bar: the overlay again, the band reserved again.
    ov->setWindowState(ov->windowState() & ~Qt::WindowMinimized);
    QTRY_VERIFY(f.dock.docked);
    overlayIsBack(m);
  }

  void managerAskedToMinimiseTheStripSeesAnOrdinaryWindow() {
    Fixture f(white(), kAskManager);
    TFormMain& m = *f.main;
    minimise(m);
    QCOMPARE(f.dock.minimiseAsks, std::vector<QWidget*>{&m});
    QVERIFY(!f.dock.docked);
    QCOMPARE(m.lifecycle().stripRole(), StripRole::Window);
    QVERIFY(m.isVisible());                 // mapped first, then asked
    m.setWindowState(Qt::WindowMinimized);  // the manager's answer
    m.setWindowState(Qt::WindowNoState);    // and the task bar's restore
    QTRY_VERIFY(f.dock.docked);
    QCOMPARE(m.lifecycle().stripRole(), StripRole::Panel);
    QCOMPARE(m.lifecycle().phase(), Phase::Docked);
    QVERIFY(m.isVisible());
  }

  void withdrawnWindowsComeBackWhenBroughtForward_data() {
    QTest::addColumn<bool>("dockArea");
    QTest::addColumn<bool>("fromOverlay");
    QTest::newRow("dock area, strip") << true << false;
    QTest::newRow("dock area, overlay") << true << true;
    QTest::newRow("layers, strip") << false << false;
    QTest::newRow("layers, overlay") << false << true;
  }
  void withdrawnWindowsComeBackWhenBroughtForward() {
    QFETCH(bool, dockArea);
    QFETCH(bool, fromOverlay);
    Fixture f(white(), dockArea ? kDockArea : kLayers);
    TFormMain& m = *f.main;
    if (fromOverlay) {
      capture(m);
      // Where the dock area is kept, the strip stays mapped under the overlay, invisible.
      QCOMPARE(m.isVisible(), dockArea);
      QCOMPARE(f.dock.stripBlanked, dockArea);
    }
    minimise(m);
    QVERIFY(!m.isVisible());
    QVERIFY(!m.overlayWindow()->isVisible());
    QVERIFY(!f.dock.docked);
    QVERIFY(!f.dock.stripBlanked);
    QVERIFY(f.dock.minimiseAsks.empty());
    QCOMPARE(m.lifecycle().phase(), Phase::Withdrawn);
    QCOMPARE(m.overlayUp(), fromOverlay);

    m.BringForward();
    QVERIFY(f.dock.docked);
    if (fromOverlay) {
      overlayIsBack(m);
      QCOMPARE(m.isVisible(), dockArea);
      QCOMPARE(f.dock.stripBlanked, dockArea);
    } else {
      QVERIFY(m.isVisible());
      QVERIFY(!m.overlayWindow()->isVisible());
      QCOMPARE(m.lifecycle().phase(), Phase::Docked);
    }
    // Brought forward again: nothing more to bring back.
    const int docks = f.dock.docks;
    m.BringForward();
    QCOMPARE(f.dock.docks, docks);
  }

  void bringForwardRestoresAMinimisedStrip() {
    Fixture f;  // the toolkit's minimised state
    TFormMain& m = *f.main;
    minimise(m);
    QVERIFY(m.windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(!f.dock.docked);
    m.BringForward();
    QTRY_VERIFY(f.dock.docked);
    QVERIFY(!m.windowState().testFlag(Qt::WindowMinimized));
    QCOMPARE(m.lifecycle().stripRole(), StripRole::Panel);
  }

  // A start right after Minimize: the manager's answer has not reached the toolkit yet (GNOME
  // under load), or never comes. Either way the strip comes back docked, as a panel.
  void bringForwardBeforeTheManagersAnswer_data() {
    QTest::addColumn<int>("answerAfterMs");
    QTest::newRow("answer while waiting") << 100;
    QTest::newRow("no answer") << -1;
  }
  void bringForwardBeforeTheManagersAnswer() {
    QFETCH(int, answerAfterMs);
    Fixture f(white(), kAskManager);
    TFormMain& m = *f.main;
    minimise(m);
    QVERIFY(!f.dock.docked);
    QVERIFY(!m.windowState().testFlag(Qt::WindowMinimized));
    if (answerAfterMs >= 0)
      QTimer::singleShot(answerAfterMs, &m, [&m] { m.setWindowState(Qt::WindowMinimized); });
    m.BringForward();
    QTRY_VERIFY(f.dock.docked);
    QVERIFY(!m.windowState().testFlag(Qt::WindowMinimized));
    QCOMPARE(m.lifecycle().stripRole(), StripRole::Panel);
    QCOMPARE(m.lifecycle().phase(), Phase::Docked);
    QVERIFY(m.isVisible());
  }

  void stopAfterAnOverlayFromAMinimisedStripDocksAPanel() {
    Fixture f;
    TFormMain& m = *f.main;
    minimise(m);
    QCOMPARE(m.lifecycle().stripRole(), StripRole::Window);
    m.CaptureScreen();  // the launcher's action, while the strip is in the task bar
    overlayIsBack(m);
    QTest::mouseClick(child<QPushButton>(m, "BitBtn1"), Qt::LeftButton);
    QVERIFY(m.isVisible());
    QVERIFY(f.dock.docked);
    QCOMPARE(m.lifecycle().stripRole(), StripRole::Panel);
    QCOMPARE(m.lifecycle().phase(), Phase::Docked);
  }

#ifdef TESS_CAN_MOVE_SCREENS
  void cleanup() { setPrimary(startNative_); }

  void aNewPrimaryEndsTheCaptureAndPlacesTheStripAgain() {
#ifdef Q_OS_WIN
    // Under Wine the offscreen screen, moved this way, leaves the strip 75 pixels left of
    // the new centre (at 170 on 1600, not 245), though the screen reports 1600x900 at ratio
    // 1; the cause is not found yet. The capture's end is checked on Windows by the next test.
    QSKIP("a synthetic monitor change under Wine's offscreen platform: strip not re-centred");
#endif
    Fixture f;
    TFormMain& m = *f.main;
    capture(m);
    const int docks = f.dock.docks;
    setPrimary(QRect(0, 0, 1600, 900));
    QTRY_VERIFY(!m.overlayUp());
    QVERIFY(!m.overlayWindow()->isVisible());
    QVERIFY(!f.st().MyIsLoad);  // no tool brings the old picture back
    // Centred on the new primary, in its logical pixels (the native 1600x900 divided by the
    // screen's ratio, which is not 1 everywhere the tests run).
    const QRect p = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(p.width() > startGeometry_.width());
    QCOMPARE(m.geometry(), QRect(p.x() + (p.width() - 1110) / 2, p.y(), 1110, 32));
    QVERIFY(f.dock.docks > docks);
  }

  void aNewPrimaryWhileMinimisedIsFollowedOnRestore() {
    Fixture f;
    TFormMain& m = *f.main;
    capture(m);
    minimise(m);  // the toolkit's minimised state
    QWidget* ov = m.overlayWindow();
    QVERIFY(ov->windowState().testFlag(Qt::WindowMinimized));
    setPrimary(QRect(0, 0, 1600, 900));
    QCoreApplication::processEvents();
    QVERIFY(m.overlayUp());  // minimised: nothing moves yet
    ov->setWindowState(ov->windowState() & ~Qt::WindowMinimized);
    QTRY_VERIFY(!m.overlayUp());
    QVERIFY(!f.st().MyIsLoad);
    QVERIFY(m.isVisible());
    QVERIFY(f.dock.docked);
  }

 private:
  // `g` in the screen's native pixels, as a platform reports a monitor.
  static void setPrimary(const QRect& g) {
    QScreen* s = QGuiApplication::primaryScreen();
    QWindowSystemInterface::handleScreenGeometryChange(s, g, g);
    QWindowSystemInterface::flushWindowSystemEvents();
  }
#endif
};

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
