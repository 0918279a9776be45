// The main window from the keyboard: Escape leaves the overlay as "&Stop" does, and the
// toolbar control that Tab or a shared mnemonic moved to can be seen.
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "Fixture.h"
#include "shell/OverlayView.h"
#include "widgets/Shape.h"

using namespace tess;
using namespace tess::test;

namespace {

Raster blocks() {
  Raster pic(screenSize().width(), screenSize().height(), rgb(255, 255, 255));
  pic.fill({300, 200, 420, 280}, rgb(0, 0, 0));
  return pic;
}

void detectTheBlock(TFormMain& m) {
  QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(m, "BtnDetectObject"), Qt::LeftButton);
  QTest::mousePress(child<OverlayView>(m, "ImageMain"), Qt::LeftButton, {}, QPoint(280, 180));
  QMouseEvent move(QEvent::MouseMove, QPointF(450, 300),
                   child<OverlayView>(m, "ImageMain")->mapToGlobal(QPointF(450, 300)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(child<OverlayView>(m, "ImageMain"), &move);
  QTest::mouseRelease(child<OverlayView>(m, "ImageMain"), Qt::LeftButton, {}, QPoint(450, 300));
}

// What the window shows and holds, for comparing what two ways of leaving leave behind.
QString looks(TFormMain& m) {
  const ToolState& s = m.session().state();
  QStringList parts;
  auto shown = [&](QWidget* w) { parts << w->objectName() + (w->isVisible() ? "+" : "-"); };
  parts << QStringLiteral("%1,%2 %3x%4").arg(m.x()).arg(m.y()).arg(m.width()).arg(m.height());
  parts << QStringLiteral("onTop=%1 tool=%2 loaded=%3 held=%4")
               .arg(m.stayOnTop())
               .arg(s.MyTool)
               .arg(s.MyIsLoad)
               .arg(s.InReposition);
  for (QWidget* w :
       QList<QWidget*>{child<OverlayView>(m, "ImageMain"), child<Shape>(m, "ShapeX1Y1"),
                       child<Shape>(m, "ShapeX2Y2"), child<QPushButton>(m, "BtnSaveObj"),
                       child<QFrame>(m, "PanelInfoObject"), child<QFrame>(m, "PanelMultiObject")})
    shown(w);
  parts << child<QFrame>(m, "PanelMain")->palette().color(QPalette::Window).name();
  return parts.join(QLatin1Char(' '));
}

// Sent where the keyboard would send it: to the focused control, or to the window.
void key(TFormMain& m, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
  QWidget* focus = QApplication::focusWidget();
  QWidget* window = &shownWindow(m);
  QTest::keyClick(focus && focus->window() == window ? focus : window, k, mods);
  QCoreApplication::processEvents();
}

// Relative luminance and contrast ratio as WCAG defines them.
double luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels of r that changed between two pictures by a contrast of 3:1 or more.
int changed(const QImage& before, const QImage& after, QRect r) {
  int n = 0;
  r &= before.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0) ++n;
  return n;
}

// Empty when the toolbar, against the picture before, stands out around `focused` as a
// visible focus mark must, and nowhere else.
QString standsOut(TFormMain& m, const QImage& before, QWidget* focused) {
  const QImage after = child<QFrame>(m, "PanelMain")->grab().toImage();
  const int w = focused->width(), h = focused->height();
  const int border = w * h - (w - 4) * (h - 4);
  const int around = changed(before, after, focused->geometry().adjusted(-2, -2, 2, 2));
  const int all = changed(before, after, after.rect());
  if (around < border)
    return QStringLiteral("%1: %2 pixels stand out, %3 needed")
        .arg(focused->objectName())
        .arg(around)
        .arg(border);
  if (all != around) return QStringLiteral("%1 pixels stand out elsewhere").arg(all - around);
  return {};
}

bool activate(TFormMain& m) {
  QWidget* window = &shownWindow(m);
  window->activateWindow();
  const bool active = QTest::qWaitForWindowActive(window);
  QCoreApplication::processEvents();
  return active;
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
      QTest::mouseClick(child<QPushButton>(*f.main, "BitBtn1"), Qt::LeftButton);
      stopped = looks(*f.main);
    }
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detectTheBlock(m);
    QVERIFY(child<Shape>(m, "ShapeX2Y2")->isVisible());
    QWidget* target = focus.isEmpty() ? &shownWindow(m) : child<QWidget>(m, qPrintable(focus));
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
        QTest::mouseClick(child<QPushButton>(m, "BitBtn1"), Qt::LeftButton);
      }
      const QString before = looks(m);
      const int grabs = f.screen->grabs();
      for (QWidget* target : QList<QWidget*>{&m, child<QPushButton>(m, "BtnCapture")})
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
    handleMouse(child<Shape>(m, "ShapeX2Y2"), QEvent::MouseButtonPress, {425, 285});
    handleMouse(child<Shape>(m, "ShapeX2Y2"), QEvent::MouseMove, {440, 290});
    QVERIFY(f.st().InReposition);
    QVERIFY(QGuiApplication::overrideCursor());
    QTest::keyClick(&shownWindow(m), Qt::Key_Escape);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!f.st().InReposition);
    QCOMPARE(m.size(), QSize(1110, 32));
    QVERIFY(child<Shape>(m, "ShapeX2Y2")->isHidden());
    QCOMPARE(f.st().MyRectangle[0], (Type_Rectangle{300, 200, 435, 285, 0xffffff}));
    QVERIFY(f.errors.isEmpty());
  }

  // Clearly visible: where the focus went, the picture changes by a contrast of 3:1 or more
  // over at least the area of a 2-pixel border of the control, on either toolbar colour;
  // nowhere else does it change that much.
  void focusedToolbarButtonStandsOut_data() {
    QTest::addColumn<bool>("overlay");
    QTest::addColumn<QList<int>>("keys");  // key | modifiers, in order
    const int tab = Qt::Key_Tab;
    QTest::newRow("strip, Tab") << false << QList<int>{tab};
    QTest::newRow("strip, Tab twice") << false << QList<int>{tab, tab};
    QTest::newRow("overlay, Tab") << true << QList<int>{tab};
  }
  void focusedToolbarButtonStandsOut() {
#ifdef Q_OS_WIN
    QSKIP(
        "Windows shows its own focus cues (the style's dotted frame, the mnemonics' "
        "underlines) by its own rules: the toolbar changes in more places than the ring");
#endif
    QFETCH(bool, overlay);
    QFETCH(QList<int>, keys);
    Fixture f;
    TFormMain& m = *f.main;
    if (overlay) QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QVERIFY(activate(m));
    const QColor bar = child<QFrame>(m, "PanelMain")->palette().color(QPalette::Window);
    QCOMPARE(bar, overlay ? QColor(255, 0, 0) : QColor(255, 89, 89));
    const QImage before = child<QFrame>(m, "PanelMain")->grab().toImage();
    QWidget* previous = nullptr;
    for (int k : keys) {
      previous = QApplication::focusWidget();
      key(m, Qt::Key(k & ~Qt::KeyboardModifierMask),
          Qt::KeyboardModifiers(k & Qt::KeyboardModifierMask));
    }
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    QVERIFY(focused && focused->parentWidget() == child<QFrame>(m, "PanelMain"));
    if (keys.size() > 1) QVERIFY(focused != previous);
    const QString problem = standsOut(m, before, focused);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // "&Capture Screen" and "&Color Pick" share the letter: Alt+C presses the first of the
  // two in the toolbar's order, every time, and never chooses Color Pick.
  void altCOnTheOverlayPressesCaptureScreen() {
    Fixture f;
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m, "BtnMeasure"), Qt::LeftButton);
    QVERIFY(activate(m));
    for (int press = 1; press <= 2; ++press) {
      key(m, Qt::Key_C, Qt::AltModifier);
      QTRY_COMPARE(f.screen->grabs(), 1 + press);
      QCOMPARE(int(f.st().MyTool), int(kToolMeasure));  // Color Pick was not pressed
    }
    QVERIFY(f.errors.isEmpty());
  }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
