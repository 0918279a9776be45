// The main window from the keyboard: Escape leaves the overlay as "&Stop" does.
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include "Fixture.h"
#include "OverlayView.h"
#include "Shape.h"

using namespace tess;
using namespace tess::test;

namespace {

Raster blocks() {
  Raster pic(screenSize().width(), screenSize().height(), rgb(255, 255, 255));
  pic.fill({300, 200, 420, 280}, rgb(0, 0, 0));
  return pic;
}

void detectTheBlock(TFormMain& m) {
  QTest::mouseClick(m.BtnCapture, Qt::LeftButton);
  QTest::mouseClick(m.BtnDetectObject, Qt::LeftButton);
  QTest::mousePress(m.ImageMain, Qt::LeftButton, {}, QPoint(280, 180));
  QMouseEvent move(QEvent::MouseMove, QPointF(450, 300),
                   m.ImageMain->mapToGlobal(QPointF(450, 300)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(m.ImageMain, &move);
  QTest::mouseRelease(m.ImageMain, Qt::LeftButton, {}, QPoint(450, 300));
}

// What the window shows and holds, for comparing what two ways of leaving leave behind.
QString looks(TFormMain& m) {
  const ToolState& s = m.state();
  QStringList parts;
  auto shown = [&](QWidget* w) { parts << w->objectName() + (w->isVisible() ? "+" : "-"); };
  parts << QStringLiteral("%1,%2 %3x%4").arg(m.x()).arg(m.y()).arg(m.width()).arg(m.height());
  parts << QStringLiteral("onTop=%1 tool=%2 loaded=%3 held=%4")
               .arg(m.stayOnTop())
               .arg(s.MyTool)
               .arg(s.MyIsLoad)
               .arg(s.InReposition);
  for (QWidget* w : QList<QWidget*>{m.ImageMain, m.ShapeX1Y1, m.ShapeX2Y2, m.BtnSaveObj,
                                    m.PanelInfoObject, m.PanelMultiObject})
    shown(w);
  parts << m.PanelMain->palette().color(QPalette::Window).name();
  return parts.join(QLatin1Char(' '));
}

}  // namespace

class TestKeyboard : public QObject {
  Q_OBJECT

 private slots:
  void escapeOnTheOverlayActsAsStop_data() {
    QTest::addColumn<QString>("focus");  // the control Escape is typed into
    QTest::newRow("a toolbar button") << "BtnDetectObject";
    QTest::newRow("the colour field") << "EditColor";
    QTest::newRow("the window") << QString();
  }
  void escapeOnTheOverlayActsAsStop() {
    QFETCH(QString, focus);
    QString stopped;
    {
      Fixture f(blocks());
      detectTheBlock(*f.main);
      QTest::mouseClick(f.main->BitBtn1, Qt::LeftButton);
      stopped = looks(*f.main);
    }
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detectTheBlock(m);
    QVERIFY(m.ShapeX2Y2->isVisible());
    QWidget* target = focus.isEmpty() ? &m : m.findChild<QWidget*>(focus);
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(m.size(), QSize(1110, 32));
    QCOMPARE(looks(m), stopped);
    QVERIFY(f.errors.isEmpty());
  }

  void escapeOnTheStripDoesNothing() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    for (const char* when : {"at start", "after Stop"}) {
      if (QByteArray(when) == "after Stop") {
        detectTheBlock(m);
        QTest::mouseClick(m.BitBtn1, Qt::LeftButton);
      }
      const QString before = looks(m);
      const int grabs = f.screen->grabs();
      for (QWidget* target : QList<QWidget*>{&m, m.BtnCapture})
        QTest::keyClick(target, Qt::Key_Escape);
      QVERIFY2(looks(m) == before, when);
      QCOMPARE(f.screen->grabs(), grabs);
    }
    QCOMPARE(m.size(), QSize(1110, 32));
  }

  // The handle lets go where it is, as its release would, before the overlay goes.
  void escapeWhileAHandleIsHeld() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detectTheBlock(m);
    QCursor::setPos(425, 285);
    m.ControlMouseDown(m.ShapeX2Y2);
    QCursor::setPos(440, 290);
    m.ControlMouseMove(m.ShapeX2Y2, Qt::NoModifier);
    QCOMPARE(QWidget::mouseGrabber(), m.ShapeX2Y2);
    QVERIFY(QGuiApplication::overrideCursor());
    QTest::keyClick(&m, Qt::Key_Escape);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!f.st().InReposition);
    QCOMPARE(m.size(), QSize(1110, 32));
    QVERIFY(m.ShapeX2Y2->isHidden());
    QCOMPARE(f.st().MyRectangle[0], (Type_Rectangle{300, 200, 435, 285, 0xffffff}));
    QVERIFY(f.errors.isEmpty());
  }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
