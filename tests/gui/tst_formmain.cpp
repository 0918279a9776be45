// The main window driven through its controls: layout, states, capture, tool buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "Fixture.h"
#include "shell/OverlayView.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"

using namespace tess;
using namespace tess::test;

class TestFormMain : public QObject {
  Q_OBJECT

 private:
  static QColor panelColor(QWidget* w) { return w->palette().color(QPalette::Window); }
  // A handle pressed whose release never comes: the drag is under way with no grab left
  // that would take the next clicks.
  static void pressAndLoseTheGrab(Shape* handle) {
    handleMouse(handle, QEvent::MouseButtonPress, QPointF(handle->pos()) + QPointF(5, 5));
    handle->releaseMouse();
  }

 private slots:
  void toolbarLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    auto row = [](const char* n, QRect g, const char* t, bool e) {
      QTest::newRow(n) << QString::fromLatin1(n) << g << QString::fromUtf8(t) << e;
    };
    row("BtnCapture", {8, 3, 96, 25}, "&Capture Screen", true);
    row("BtnMeasure", {107, 3, 75, 25}, "&Measure", false);
    row("BtnDetectObject", {185, 3, 83, 25}, "&Detect Object", false);
    row("BtnMultiObject", {272, 3, 80, 25}, "Multi &Object", false);
    row("BtnColor", {357, 3, 75, 25}, "&Color Pick", false);
    row("BitBtn1", {440, 4, 75, 24}, "&Stop", true);
    row("BtnSetting", {518, 3, 75, 25}, "Setting", true);
    row("BtnMinimize", {597, 3, 75, 25}, "Minimi&ze", true);
    row("BtnEXIT", {676, 3, 75, 25}, "E&XIT", true);
    row("BtnAbout", {760, 3, 75, 25}, "About", true);
    row("EditColor", {848, 3, 72, 23}, "#ffffff", true);
    row("ShapeCOlor", {924, 4, 33, 24}, "", true);
    row("LabelColor", {962, 8, 146, 15}, "X : 1200 , Y :  1200", true);
    row("BtnSaveObj", {152, 56, 100, 25}, "Save Object", true);
    row("Button9", {1176, 16, 75, 25}, "Hide", true);
  }
  void toolbarLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    Fixture f;
    QWidget* w = child(*f.main, qPrintable(name));
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->property("text").toString(), text);
    QCOMPARE(w->isEnabled(), enabled);
  }

  void colourFieldShowsWholeColour() {
    Fixture f;
    QLineEdit* e = child<QLineEdit>(*f.main, "EditColor");
    // What QLineEdit gives its text: the frame's contents, less the text margins and its
    // own 2-pixel margin each side; a text wider than that by its trailing cursor pixel
    // is scrolled and loses its "#".
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    const QMargins margins = e->textMargins();
    const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() -
                     margins.left() - margins.right() - 2 * 2;
    const QFontMetrics fm(e->font());
    int widest = 0;                                      // the widest hex digit, six times
    for (QChar d : QStringLiteral("0123456789ABCDEFf"))  // colorText's, and the first text
      widest = std::max(widest, fm.horizontalAdvance(QString(6, d)));
    const int needed = fm.horizontalAdvance(QLatin1Char('#')) + widest + 1;
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(room)));
    QVERIFY(fm.horizontalAdvance(QStringLiteral("#FFFFFF")) + 1 <= room);

    // Whatever room it took, the label after it still holds its longest text, and the
    // toolbar's controls still stand side by side in the strip.
    const QLabel* label = child<QLabel>(*f.main, "LabelColor");
    QVERIFY(
        QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("Xr = 1920 , Yr = 1080")) <=
        label->contentsRect().width());
    QList<QWidget*> controls;
    for (QWidget* w :
         child<QFrame>(*f.main, "PanelMain")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->objectName() != QLatin1String("FocusRing")) controls << w;  // drawn around one
    for (QWidget* a : controls) {
      QVERIFY2(QRect(0, 0, 1110, 32).contains(a->geometry()), qPrintable(a->objectName()));
      for (QWidget* b : controls)
        QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                 qPrintable(a->objectName() + QLatin1Char('/') + b->objectName()));
    }
  }

  void windowAndControlsAtStart() {
    Fixture f;
    TFormMain& m = *f.main;
    QCOMPARE(m.windowTitle(), QStringLiteral("FormMain"));
    QVERIFY(m.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(m.size(), QSize(1110, 32));
    QCOMPARE(m.pos(), QPoint((screenSize().width() - 1110) / 2, 0));
    QVERIFY(!m.stayOnTop());
    QVERIFY(f.dock.docked);
    QCOMPARE(f.dock.height, 32);
    QCOMPARE(panelColor(&m), QColor(255, 6, 13));
    QCOMPARE(panelColor(child<QFrame>(m, "PanelMain")), QColor(255, 89, 89));
    QCOMPARE(child<QFrame>(m, "PanelMain")->geometry(), QRect(0, 0, 1110, 32));
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->geometry(), QRect(16, 32, 98, 50));
    QCOMPARE(child<QWidget>(m, "ImageSaveObj")->geometry(), QRect(8, 320, 90, 90));
    QVERIFY(child<QWidget>(m, "ImageSaveObj")->isHidden());
    QCOMPARE(child<Shape>(m, "ShapeX1Y1")->size(), QSize(20, 20));
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isHidden() && child<Shape>(m, "ShapeX2Y2")->isHidden() &&
            child<QPushButton>(m, "BtnSaveObj")->isHidden());
    QCOMPARE(child<Shape>(m, "ShapeX1Y1")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(child<OverlayView>(m, "ImageMain")->cursor().shape(), Qt::CrossCursor);
    QVERIFY(child<QLineEdit>(m, "EditColor")->isReadOnly());
    // The multi-object panel: under the toolbar, the check group in the radio group's place.
    QCOMPARE(child<QFrame>(m, "PanelMultiObject")->geometry().top(), 32);
    QCOMPARE(child<QFrame>(m, "PanelMultiObject")->height(), 88);
    QCOMPARE(child<RadioGroup>(m, "RG_MO_Object")->geometry(), QRect(224, 8, 936, 64));
    QCOMPARE(child<CheckGroup>(m, "CK_MO_Draw")->pos(), QPoint(224, 8));
    QCOMPARE(child<RadioGroup>(m, "RG_MO_Object")->title(), QStringLiteral("Choose Obiect"));
    QCOMPARE(child<RadioGroup>(m, "RG_MO_Object")->itemIndex(), 0);
    QCOMPARE(child<RadioGroup>(m, "RG_MO_Type")->itemIndex(), 0);
    QVERIFY(child<CheckGroup>(m, "CK_MO_Draw")->isHidden());
    QCOMPARE(child<RadioGroup>(m, "RG_MO_Object")->item(9)->text(), QStringLiteral("Object 10"));
    const ToolState& s = f.st();
    QCOMPARE(s.MyTool, kToolNone);
    QVERIFY(!s.MyIsLoad && !s.MyIsTool2);
  }

  void focusOrder() {
    Fixture f;
    TFormMain& m = *f.main;
    const QList<QWidget*> order = {
        child<QPushButton>(m, "BtnEXIT"),         child<QPushButton>(m, "BtnMeasure"),
        child<QPushButton>(m, "BtnDetectObject"), child<QPushButton>(m, "BtnSetting"),
        child<QPushButton>(m, "BtnColor"),        child<QPushButton>(m, "BtnMinimize"),
        child<QLineEdit>(m, "EditColor"),         child<QPushButton>(m, "BtnMultiObject"),
        child<QPushButton>(m, "BtnCapture"),      child<QPushButton>(m, "BtnAbout"),
        child<QPushButton>(m, "BitBtn1")};
    for (int i = 0; i + 1 < order.size(); ++i) {
      QWidget* next = order[i]->nextInFocusChain();
      // The toolbar's own order; other panels' controls may come between.
      while (next->focusPolicy() == Qt::NoFocus ||
             next->parentWidget() != child<QFrame>(m, "PanelMain"))
        next = next->nextInFocusChain();
      QCOMPARE(next, order[i + 1]);
    }
  }

  void captureShowsTheOverlay() {
    Raster pic(screenSize().width(), screenSize().height(), rgb(10, 20, 30));
    pic.fill({100, 100, 150, 140}, rgb(200, 0, 0));
    Fixture f(pic);
    TFormMain& m = *f.main;
    child<Shape>(m, "ShapeX1Y1")->show();  // a capture keeps visible handles visible
    f.settings->Shape1->setBrushColor(QColor(0, 200, 0));
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    const ToolState& s = f.st();
    QCOMPARE(s.MyTool, kToolMeasure);
    QVERIFY(s.MyIsLoad);
    QCOMPARE(f.screen->grabs(), 1);
    QCOMPARE(m.overlayWindow()->geometry(), QRect(QPoint(0, 0), screenSize()));
    QVERIFY(m.overlayWindow()->isVisible() && !m.isVisible());
    QCOMPARE(child<QFrame>(m, "PanelMain")->window(), m.overlayWindow());
    QCOMPARE(child<OverlayView>(m, "ImageMain")->geometry(), QRect(QPoint(0, 0), screenSize()));
    QVERIFY(child<OverlayView>(m, "ImageMain")->isVisible());
    QCOMPARE(panelColor(child<QFrame>(m, "PanelMain")), QColor(255, 0, 0));
    QCOMPARE(child<QFrame>(m, "PanelMain")->width(), screenSize().width());
    QVERIFY(m.session().capture() == pic);
    QVERIFY(overlayOf(m) == pic);
    for (QWidget* b :
         {child<QPushButton>(m, "BtnMeasure"), child<QPushButton>(m, "BtnDetectObject"),
          child<QPushButton>(m, "BtnMultiObject"), child<QPushButton>(m, "BtnColor")})
      QVERIFY(b->isEnabled());
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isHidden() &&
            child<QFrame>(m, "PanelInfoObject")->isHidden());
    QVERIFY(child<QFrame>(m, "PanelMultiObject")->isHidden() &&
            child<Shape>(m, "ShapePositionColor")->isHidden());
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isVisible());
    QCOMPARE(child<Shape>(m, "ShapeX1Y1")->brushColor(), QColor(0, 200, 0));
    QCOMPARE(child<Shape>(m, "ShapeX2Y2")->penColor(), QColor(0, 200, 0));
    QVERIFY(!m.stayOnTop());
    QVERIFY(f.errors.isEmpty());
  }

  void windowIsOutOfThePictureWhileTheScreenIsRead() {
    Fixture f;
    bool hiddenDuringGrab = false;
    auto grab = [&] {
      hiddenDuringGrab = !f.main->isVisible() && !f.main->overlayWindow()->isVisible();
    };
    f.screen->onGrab = grab;
    QTest::mouseClick(child<QPushButton>(*f.main, "BtnCapture"), Qt::LeftButton);  // strip
    QVERIFY(hiddenDuringGrab);
    QVERIFY(f.main->overlayWindow()->isVisible());
    hiddenDuringGrab = false;
    QTest::mouseClick(child<QPushButton>(*f.main, "BtnCapture"), Qt::LeftButton);  // overlay
    QVERIFY(hiddenDuringGrab);
    QVERIFY(f.main->overlayWindow()->isVisible() && !f.main->isVisible());
  }

  void captureKeepsAnActiveTool() {
    Fixture f;
    QTest::mouseClick(child<QPushButton>(*f.main, "BtnCapture"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*f.main, "BtnColor"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*f.main, "BtnCapture"), Qt::LeftButton);
    QCOMPARE(f.st().MyTool, kToolColorPick);
    QTest::mouseClick(child<QPushButton>(*f.main, "BitBtn1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*f.main, "BtnCapture"), Qt::LeftButton);
    QCOMPARE(f.st().MyTool, kToolMeasure);
  }

  void stopReturnsToTheStrip() {
    Fixture f;
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m, "BtnDetectObject"), Qt::LeftButton);
    child<Shape>(m, "ShapeX1Y1")->show();
    child<QFrame>(m, "PanelInfoObject")->show();
    pressAndLoseTheGrab(child<Shape>(m, "ShapeX1Y1"));
    QVERIFY(f.st().InReposition);
    QTest::mouseClick(child<QPushButton>(m, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(m.size(), QSize(1110, 32));
    QCOMPARE(m.pos(), QPoint((screenSize().width() - 1110) / 2, 0));
    QVERIFY(m.stayOnTop());
    QVERIFY(child<OverlayView>(m, "ImageMain")->isHidden() &&
            child<QFrame>(m, "PanelMultiObject")->isHidden());
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isHidden() && child<Shape>(m, "ShapeX2Y2")->isHidden());
    QVERIFY(!child<QFrame>(m, "PanelInfoObject")->isHidden());  // left as it was
    QVERIFY(m.isVisible() && !m.overlayWindow()->isVisible());
    QCOMPARE(child<QFrame>(m, "PanelMain")->window(), &m);
    QCOMPARE(child<QFrame>(m, "PanelMain")->geometry(), QRect(0, 0, 1110, 32));
    QCOMPARE(f.st().MyTool, kToolNone);
    QVERIFY(f.st().MyIsLoad);
    QVERIFY(!f.st().InReposition);
    QVERIFY(child<QPushButton>(m, "BtnMeasure")->isEnabled());
    QCOMPARE(panelColor(child<QFrame>(m, "PanelMain")), QColor(255, 89, 89));
  }

  void toolButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("type");  // RG_MO_Type item before the press
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("multiPanel");
    QTest::newRow("Measure") << "BtnMeasure" << 0 << 1 << false;
    QTest::newRow("Detect Object") << "BtnDetectObject" << 0 << 2 << false;
    QTest::newRow("Color Pick") << "BtnColor" << 0 << 3 << false;
    QTest::newRow("Multi Object, Detect") << "BtnMultiObject" << 0 << 2 << true;
    QTest::newRow("Multi Object, Measure") << "BtnMultiObject" << 1 << 5 << true;
  }
  void toolButtons() {
    QFETCH(QString, button);
    QFETCH(int, type);
    QFETCH(int, tool);
    QFETCH(bool, multiPanel);
    Fixture f;
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    child<RadioGroup>(m, "RG_MO_Type")->setItemIndex(type);
    child<Shape>(m, "ShapeX1Y1")->show();
    child<Shape>(m, "ShapeX2Y2")->show();
    child<QPushButton>(m, "BtnSaveObj")->show();
    child<QFrame>(m, "PanelInfoObject")->show();
    pressAndLoseTheGrab(child<Shape>(m, "ShapeX1Y1"));
    QVERIFY(f.st().InReposition);
    QTest::mouseClick(qobject_cast<QPushButton*>(child(m, qPrintable(button))), Qt::LeftButton);
    QCOMPARE(int(f.st().MyTool), tool);
    QCOMPARE(f.screen->grabs(), 1);  // no new capture unless asked for
    QCOMPARE(m.overlayWindow()->geometry(), QRect(QPoint(0, 0), screenSize()));
    QVERIFY(child<OverlayView>(m, "ImageMain")->isVisible());
    QCOMPARE(child<QFrame>(m, "PanelMultiObject")->isVisible(), multiPanel);
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isHidden() && child<Shape>(m, "ShapeX2Y2")->isHidden());
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isHidden() &&
            child<QFrame>(m, "PanelInfoObject")->isHidden());
    QVERIFY(!f.st().InReposition);
    QCOMPARE(panelColor(child<QFrame>(m, "PanelMain")), QColor(255, 0, 0));
  }

  void firstToolPressCaptures_data() {
    QTest::addColumn<bool>("everyTime");
    QTest::addColumn<int>("grabs");
    QTest::newRow("once") << false << 1;
    QTest::newRow("ticked: twice in a row") << true << 2;
  }
  void firstToolPressCaptures() {
    QFETCH(bool, everyTime);
    QFETCH(int, grabs);
    Fixture f;
    f.settings->CB_CaptureScreen->setChecked(everyTime);
    QVERIFY(!child<QPushButton>(*f.main, "BtnMeasure")->isEnabled());
    f.main->BtnMeasureClick();  // as the program would, before the button is enabled
    QCOMPARE(f.screen->grabs(), grabs);
    QVERIFY(f.st().MyIsLoad);
    f.main->BtnColorClick();
    QCOMPARE(f.screen->grabs(), everyTime ? grabs + 1 : grabs);
  }

  void afterStopAToolBringsBackTheOldOverlayWithItsMarks() {
    Fixture f;
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    moveOnOverlay(m, QPoint(200, 200));
    const Raster marked = overlayOf(m);
    QVERIFY(!(marked == m.session().capture()));
    QTest::mouseClick(child<QPushButton>(m, "BitBtn1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m, "BtnMeasure"), Qt::LeftButton);
    QCOMPARE(f.screen->grabs(), 1);
    QVERIFY(overlayOf(m) == marked);
  }

  // A read that fails leaves no overlay, whatever started it: the strip is back, docked,
  // the message said once, and nothing of an earlier picture is shown as the new one.
  void failedCaptureLeavesTheStrip_data() {
    QTest::addColumn<bool>("capturedBefore");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("everyTool");
    QTest::newRow("first capture, from the strip") << false << "BtnCapture" << false;
    QTest::newRow("first tool press") << false << "BtnDetectObject" << false;
    QTest::newRow("capture again, from the overlay") << true << "BtnCapture" << false;
    QTest::newRow("tool press, capture on every tool") << true << "BtnColor" << true;
  }
  void failedCaptureLeavesTheStrip() {
    QFETCH(bool, capturedBefore);
    QFETCH(QString, button);
    QFETCH(bool, everyTool);
    Fixture f;
    TFormMain& m = *f.main;
    QWidget& ov = *m.overlayWindow();
    const QRect strip = m.geometry();
    f.settings->CB_CaptureScreen->setChecked(everyTool);
    if (capturedBefore) {
      QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
      QVERIFY(ov.isVisible());
    }
    f.screen->setFailing(true);
    const int grabs = f.screen->grabs();
    // As the program presses them: the tool buttons are enabled only after a capture.
    if (button == QLatin1String("BtnCapture"))
      child<QPushButton>(m, "BtnCapture")->click();
    else if (button == QLatin1String("BtnDetectObject"))
      m.BtnDetectObjectClick();
    else
      m.BtnColorClick();
    QCOMPARE(f.screen->grabs(), grabs + 1);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(!ov.isVisible());
    QVERIFY(m.isVisible());
    QCOMPARE(m.geometry(), strip);
    QVERIFY(f.dock.docked);
    QVERIFY(!m.overlayUp());
    QCOMPARE(f.st().MyTool, kToolNone);

    // The next tool reads the screen anew rather than bringing back the last picture.
    f.screen->setFailing(false);
    f.screen->picture() = Raster(screenSize().width(), screenSize().height(), rgb(0, 128, 0));
    m.BtnMeasureClick();
    // (with "capture on every tool", two in a row, as for a first capture)
    QCOMPARE(f.screen->grabs(), grabs + (everyTool ? 3 : 2));
    QVERIFY(ov.isVisible());
    QVERIFY(overlayOf(m) == f.screen->picture());
    QCOMPARE(f.errors.size(), 1);
  }

  void minimiseWithdrawsTheDockAndRestoreDocksAgain() {
    Fixture f;
    TFormMain& m = *f.main;
    QCOMPARE(f.dock.docks, 1);
    QTest::mouseClick(child<QPushButton>(m, "BtnMinimize"), Qt::LeftButton);
    QVERIFY(m.windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(!f.dock.docked);
    QCOMPARE(f.dock.undocks, 1);
    QCoreApplication::processEvents();
    const int before = f.dock.docks;
    m.move(300, 200);
    m.setWindowState(Qt::WindowNoState);  // back to normal: docked again, at the left edge
    // (once the window manager is done bringing the window back)
    QTRY_COMPARE(f.dock.docks, before + 1);
    QVERIFY(f.dock.docked);
    QCOMPARE(m.pos(), QPoint(0, 0));
    QVERIFY(!m.stayOnTop());
  }

  void exitWithdrawsTheDockAndQuits() {
    Fixture f;
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, child<QPushButton>(*f.main, "BtnEXIT"), &QPushButton::click);
    QTimer::singleShot(5000, qApp, &QCoreApplication::quit);  // safety net
    QCoreApplication::exec();
    QVERIFY(!f.dock.docked);
    QCOMPARE(f.dock.undocks, 1);
    f.main.reset();  // destruction withdraws again, harmlessly
    QCOMPARE(f.dock.undocks, 2);
  }
};

QTEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
