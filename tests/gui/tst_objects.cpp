// Handles, the multi-object panel and Save Object, driven through the main window.
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "Fixture.h"
#include "shell/OverlayView.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"

using namespace tess;
using namespace tess::test;

namespace {

const Pixel kWhite = rgb(255, 255, 255);
const Pixel kBlack = rgb(0, 0, 0);

// Boxes given to fill() leave out their right and bottom edges: {300, 200, 420, 280} covers
// columns 300 to 419 and rows 200 to 279, so 120 by 80. The tests count on these numbers, and on
// the last block being 5 by 3 and far enough away that a drag round the big one does not touch it.
Raster blocks() {
  Raster pic(screenSize().width(), screenSize().height(), kWhite);
  pic.fill({300, 200, 420, 280}, kBlack);
  pic.fill({330, 220, 340, 230}, kWhite);  // a hole of the background's colour
  pic.fill({47, 104, 52, 107}, kBlack);
  return pic;
}

// Sends the event straight to ImageMain instead of through the window, so a point such as (5, 5)
// reaches the picture even though the toolbar lies across the top. As in Qt, a move carries no
// button of its own; a drag has to pass the pressed button in `held`.
void mouse(TFormMain& m, QEvent::Type type, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
  const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), child<OverlayView>(m, "ImageMain")->mapToGlobal(QPointF(p)), b,
                held, Qt::NoModifier);
  QApplication::sendEvent(child<OverlayView>(m, "ImageMain"), &e);
}

// Captures and picks the detect tool only where that has not been done yet, so a test may capture
// first, choose a slot, and then call this without either being repeated. The picture must be in
// place before the first call, since that call may take the capture.
void detect(TFormMain& m, QPoint from, QPoint to) {
  if (!m.session().state().MyIsLoad)
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
  if (m.session().state().MyTool != kToolDetect)
    QTest::mouseClick(child<QPushButton>(m, "BtnDetectObject"), Qt::LeftButton);
  mouse(m, QEvent::MouseButtonPress, from);
  mouse(m, QEvent::MouseMove, to, Qt::LeftButton);
  mouse(m, QEvent::MouseButtonRelease, to);
}

// A black block on white. Its bottom-right pixel is left white: the detection takes the
// background from the dragged rectangle's corners, and a drag past the screen's corner ends
// on that pixel.
Raster blockAt(QRect r) {
  // QRect's right() and bottom() are the last pixels inside, hence the + 1 for fill(), which stops
  // before its end. A block of 120 at W - 120 has right() = W - 1 and is filled up to W; set()
  // then whitens pixel W - 1.
  Raster pic(screenSize().width(), screenSize().height(), kWhite);
  pic.fill({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, kBlack);
  pic.set(r.right(), r.bottom(), kWhite);
  return pic;
}

// Empty when the object's handles, Save button and size panel are shown, each fully on the
// part of the overlay below the toolbar, none covering another.
QString controlsOnTheOverlay(TFormMain& m) {
  // The toolbar's height is read from the panel, so the allowed area starts right below it. A
  // control that is only partly under the toolbar or past the screen's edge fails contains().
  const QRect visible(0, child<QFrame>(m, "PanelMain")->height(), screenSize().width(),
                      screenSize().height() - child<QFrame>(m, "PanelMain")->height());
  const QList<QWidget*> controls = {child<Shape>(m, "ShapeX1Y1"), child<Shape>(m, "ShapeX2Y2"),
                                    child<QPushButton>(m, "BtnSaveObj"),
                                    child<QFrame>(m, "PanelInfoObject")};
  for (QWidget* w : controls) {
    if (!w->isVisible()) return w->objectName() + QStringLiteral(" hidden");
    if (!visible.contains(w->geometry()))
      return w->objectName() + QStringLiteral(" off the overlay: %1,%2 %3x%4")
                                   .arg(w->x())
                                   .arg(w->y())
                                   .arg(w->width())
                                   .arg(w->height());
  }
  // Starting j after i compares each pair once and never a control with itself. The names come
  // back in the text so that a failing data row says which two collide.
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j)
      if (controls[i]->geometry().intersects(controls[j]->geometry()))
        return controls[i]->objectName() + QStringLiteral(" covers ") + controls[j]->objectName();
  return {};
}

}  // namespace

// Each test builds its own Fixture, so slots, tool and clipboard expectations do not carry over
// from one to the next. Coordinates are the overlay's pixels, and a slot's XMax and YMax are one
// past the last pixel, so width is simply XMax - XMin.
class TestObjects : public QObject {
  Q_OBJECT

 private slots:
  void draggingTheBottomRightHandle() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detect(m, {280, 180}, {450, 300});
    QCOMPARE(f.st().MyRectangle[0].XMax, 420);
    const QString clip = f.clipboard();
    Shape* handle = child<Shape>(m, "ShapeX2Y2");
    // The handle stands at (420, 280), so the press lands 5 pixels inside it. What counts is the
    // travel from here: the move to (440, 290) is +15, +5, which takes the corner from (420, 280)
    // to (435, 285).
    handleMouse(handle, QEvent::MouseButtonPress, {425, 285});
    QVERIFY(f.st().InReposition);
    handleMouse(handle, QEvent::MouseMove, {440, 290});
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
    QCOMPARE(child<Shape>(m, "ShapeX2Y2")->pos(), QPoint(435, 285));
    QCOMPARE(f.st().Tool2_XMax, 435);
    QCOMPARE(f.st().Tool2_YMax, 285);
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QStringLiteral("Width = 135\r\nHeight = 85"));
    // Both controls follow the moved corner (435, 285): the button ends 10 pixels left of it and
    // the panel starts 10 right of it, each 30 below.
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->pos(), QPoint(435 - 100 - 10, 315));
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), QPoint(445, 315));
    // With XMax at 435 the box's last column is 434, and the outline is drawn on that column,
    // inside the box.
    QCOMPARE(overlayOf(m).at(434, 250), rgb(0, 0, 255));  // the live outline
    // Shift holds the handle; the next move without it carries the whole travel.
    handleMouse(handle, QEvent::MouseMove, {450, 300}, Qt::ShiftModifier);
    QCOMPARE(f.st().Tool2_XMax, 435);
    // Travel is counted from the press, not from the last move: 451 - 425 = 26 and 301 - 285 = 16,
    // giving 420 + 26 = 446 and 280 + 16 = 296. Adding up single moves would lose the part made
    // under Shift.
    handleMouse(handle, QEvent::MouseMove, {451, 301});
    QCOMPARE(f.st().Tool2_XMax, 446);
    QCOMPARE(f.st().Tool2_YMax, 296);
    handleMouse(handle, QEvent::MouseButtonRelease, {451, 301});
    QVERIFY(!f.st().InReposition);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The background colour the detection sampled stays with the slot.
    QCOMPARE(f.st().MyRectangle[0], (Type_Rectangle{300, 200, 446, 296, 0xffffff}));
    // The last pixel inside the new box (446, 296). It lies outside the black block, so it shows
    // white mixed half and half with blue.
    QCOMPARE(overlayOf(m).at(445, 295), rgb(127, 127, 255));  // tinted white
    QCOMPARE(f.st().MyMeasure.Width, 120);                    // the detection's numbers stay
    QCOMPARE(f.clipboard(), clip);
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->text(), QStringLiteral("Save Object 1"));
  }

  // Where the object's controls go. The usual places wherever they fit; otherwise a
  // handle is pushed onto the object, and the button and the panel go above the object and
  // change sides.
  void controlsOfAnObjectAtTheEdges_data() {
    // Expected places are computed from the screen's size, so the rows hold on any screen large
    // enough for them. The usual layout puts the top-left handle 20 pixels out from its corner,
    // the other handle on its corner, and the button and panel 30 below the object.
    const int W = screenSize().width(), H = screenSize().height();
    QTest::addColumn<QRect>("object");  // the black block
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    QTest::addColumn<QPoint>("save");  // 100 by 25
    QTest::addColumn<QPoint>("info");  // 98 by 50
    QTest::newRow("middle: the usual places")
        << QRect(300, 200, 120, 80) << QPoint(280, 180) << QPoint(420, 280) << QPoint(310, 310)
        << QPoint(430, 310);
    // Below the object the button would start at H + 30, so it goes above: 30 pixels clear of the
    // top at H - 80, less its own height of 25. The panel does the same with its 50, and moves to
    // the button's left, 10 away and 98 wide, because right of the object there is no room.
    QTest::newRow("bottom-right corner")
        << QRect(W - 120, H - 80, 120, 80) << QPoint(W - 140, H - 100) << QPoint(W - 20, H - 20)
        << QPoint(W - 110, H - 80 - 30 - 25) << QPoint(W - 110 - 10 - 98, H - 80 - 30 - 50);
    QTest::newRow("right edge") << QRect(W - 120, 200, 120, 80) << QPoint(W - 140, 180)
                                << QPoint(W - 20, 280) << QPoint(W - 110, 310)
                                << QPoint(W - 110 - 10 - 98, 310);
    QTest::newRow("bottom edge") << QRect(300, H - 80, 120, 80) << QPoint(280, H - 100)
                                 << QPoint(420, H - 20) << QPoint(310, H - 80 - 30 - 25)
                                 << QPoint(430, H - 80 - 30 - 50);
    // The top-left handle would stand on the toolbar, where it cannot be grabbed.
    QTest::newRow("top-left corner, under the toolbar")
        << QRect(5, 40, 120, 80) << QPoint(0, 32) << QPoint(125, 120) << QPoint(15, 150)
        << QPoint(135, 150);
  }
  void controlsOfAnObjectAtTheEdges() {
    QFETCH(QRect, object);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    QFETCH(QPoint, save);
    QFETCH(QPoint, info);
    Fixture f(blockAt(object));
    TFormMain& m = *f.main;
    // Dragged from a little outside the block, up to the screen's edges at most.
    const QRect drag = object.adjusted(-5, -5, 5, 5) & QRect(QPoint(0, 0), screenSize());
    detect(m, drag.topLeft(), drag.bottomRight());
    const Type_Rectangle r = f.st().MyRectangle[0];
    // The - 1 turns the slot's exclusive ends into the inclusive corners this QRect constructor
    // takes.
    QCOMPARE((QRect(QPoint(r.XMin, r.YMin), QPoint(r.XMax - 1, r.YMax - 1))), object);
    const QString problem = controlsOnTheOverlay(m);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(child<Shape>(m, "ShapeX1Y1")->pos(), topLeft);
    QCOMPARE(child<Shape>(m, "ShapeX2Y2")->pos(), bottomRight);
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->pos(), save);
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), info);
  }

  // The handle shown away from its corner moves the corner by the pointer's travel, not to
  // where the handle is shown plus the travel.
  void draggingAHandleKeptOnTheScreen() {
    const int W = screenSize().width(), H = screenSize().height();
    Fixture f(blockAt({W - 120, H - 80, 120, 80}));
    TFormMain& m = *f.main;
    detect(m, {W - 125, H - 85}, {W - 1, H - 1});
    QCOMPARE(f.st().MyRectangle[0], (Type_Rectangle{W - 120, H - 80, W, H, 0xffffff}));
    QCOMPARE(child<Shape>(m, "ShapeX2Y2")->pos(), QPoint(W - 20, H - 20));  // its corner is (W, H)
    Shape* handle = child<Shape>(m, "ShapeX2Y2");
    // The handle is shown at W - 20 while its corner is at W. Moving 15 left and 9 up must give W
    // - 15 and H - 9; starting from the shown place would give W - 35 and H - 29.
    handleMouse(handle, QEvent::MouseButtonPress, QPoint(W - 10, H - 10));
    handleMouse(handle, QEvent::MouseMove, QPoint(W - 10 - 15, H - 10 - 9));
    QCOMPARE(f.st().Tool2_XMax, W - 15);
    QCOMPARE(f.st().Tool2_YMax, H - 9);
    QString problem = controlsOnTheOverlay(m);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QStringLiteral("Width = 105\r\nHeight = 71"));
    handleMouse(handle, QEvent::MouseButtonRelease, QPoint(W - 10 - 15, H - 10 - 9));
    QCOMPARE(f.st().MyRectangle[0], (Type_Rectangle{W - 120, H - 80, W - 15, H - 9, 0xffffff}));
    problem = controlsOnTheOverlay(m);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // What Save writes is what the box now holds.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("corner.png"));
    m.chooseSaveFile = [&] { return std::optional<QString>(file); };
    QTest::mouseClick(child<QPushButton>(m, "BtnSaveObj"), Qt::LeftButton);
    QVERIFY(f.errors.isEmpty());
    QImage img(file);
    // 120 - 15 by 80 - 9. The last saved pixel is screen pixel (W - 16, H - 10), still in the
    // black block; the whitened corner pixel has been cut off.
    QCOMPARE(img.size(), QSize(105, 71));
    QCOMPARE(img.pixel(0, 0), 0xff000000u);
    QCOMPARE(img.pixel(104, 70), 0xff000000u);
  }

  void topLeftHandlePastTheOtherIsStoredUnordered() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detect(m, {280, 180}, {450, 300});
    QCOMPARE(child<Shape>(m, "ShapeX1Y1")->pos(), QPoint(280, 180));
    Shape* handle = child<Shape>(m, "ShapeX1Y1");
    // Travel is +160, +110, so the top-left corner goes from (300, 200) to (460, 310), past (420,
    // 280). The slot keeps the corners unswapped, with XMin above XMax, while the label shows the
    // absolute differences 40 and 30. Code reading a slot therefore cannot count on ordered edges.
    handleMouse(handle, QEvent::MouseButtonPress, {290, 190});
    handleMouse(handle, QEvent::MouseMove, {450, 300});
    handleMouse(handle, QEvent::MouseButtonRelease, {450, 300});
    const Type_Rectangle r = f.st().MyRectangle[0];
    QCOMPARE((std::array{r.XMin, r.YMin, r.XMax, r.YMax}), (std::array{460, 310, 420, 280}));
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QStringLiteral("Width = 40\r\nHeight = 30"));
  }

  void multiObjectMeasureStopsAtTheOutlines() {
    const Pixel grey = rgb(200, 200, 200);
    Raster pic(screenSize().width(), screenSize().height(), grey);
    pic.fill({10, 10, 50, 30}, kBlack);
    Fixture f(pic);
    TFormMain& m = *f.main;
    detect(m, {5, 5}, {60, 40});  // slot 1 holds (10, 10)-(50, 30)
    // The next capture is plain grey, so the only edges left to stop a measurement are the
    // outlines drawn from the slot.
    f.screen->picture() = Raster(pic.width(), pic.height(), grey);
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m, "BtnMultiObject"), Qt::LeftButton);
    QVERIFY(child<QFrame>(m, "PanelMultiObject")->isVisible());
    child<RadioGroup>(m, "RG_MO_Type")->item(1)->click();
    QCOMPARE(f.st().MyTool, kToolMultiMeasure);
    QVERIFY(child<CheckGroup>(m, "CK_MO_Draw")->isVisible() &&
            child<RadioGroup>(m, "RG_MO_Object")->isHidden());
    // Item 0 stands for slot 1. Its outline covers columns 10 and 49 and rows 10 and 29, so (50,
    // 30) is already outside and stays grey.
    child<CheckGroup>(m, "CK_MO_Draw")->item(0)->click();
    QCOMPARE(overlayOf(m).at(49, 29), rgb(0, 0, 255));
    QCOMPARE(overlayOf(m).at(50, 30), grey);
    // Kept, together with a marker text on the clipboard, to show that a click in this mode
    // changes neither.
    const Type_Measure detected = f.st().MyMeasure;
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    struct Case {
      QPoint at;
      const char* text;
    };
    // From (20, 20) the grey runs between the outlines, columns 11 to 48 and rows 11 to 28: 38 by
    // 18. (20, 10) is on the top outline itself, so the blue is measured: columns 10 to 49 make
    // 40, and the row below is grey, so the height is 1.
    for (Case c : {Case{{20, 20}, "Width = 38\r\nHeight = 18"},
                   Case{{20, 10}, "Width = 40\r\nHeight = 1"}}) {
      mouse(m, QEvent::MouseMove, c.at);
      QCOMPARE(child<QLabel>(m, "LabelPosition")->text(), QString::fromLatin1(c.text));
      QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), c.at + QPoint(20, 30));
    }
    mouse(m, QEvent::MouseButtonPress, {20, 20});
    mouse(m, QEvent::MouseButtonRelease, {20, 20});
    QCOMPARE(f.st().MyMeasure, detected);
    QCOMPARE(f.clipboard(), QStringLiteral("untouched"));
    // Hidden, the operation goes on.
    QTest::mouseClick(child<QPushButton>(m, "Button9"), Qt::LeftButton);
    QVERIFY(child<QFrame>(m, "PanelMultiObject")->isHidden());
    mouse(m, QEvent::MouseMove, {20, 20});
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QStringLiteral("Width = 38\r\nHeight = 18"));
  }

  void choosingAnotherObjectHidesTheResult() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detect(m, {280, 180}, {450, 300});
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isVisible() &&
            child<Shape>(m, "ShapeX1Y1")->isVisible());
    child<RadioGroup>(m, "RG_MO_Object")->item(4)->click();
    // isHidden() is asked of each control because it is true only when the widget itself was
    // hidden, while !isVisible() would also hold if just a parent were.
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isHidden() &&
            child<Shape>(m, "ShapeX1Y1")->isHidden() &&
            child<QFrame>(m, "PanelInfoObject")->isHidden());
    QCOMPARE(f.st().MyTool, kToolDetect);
  }

  void saveObjectWritesTheSelectedSlot() {
    QTemporaryDir dir;
    Fixture f(blocks());
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    // Items count from 0, so this is slot 3, as the button's text confirms. It has to be chosen
    // before the detection, which fills the selected slot.
    child<RadioGroup>(m, "RG_MO_Object")->item(2)->click();
    detect(m, {40, 100}, {60, 110});
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->text(), QStringLiteral("Save Object 3"));
    const QString file = dir.filePath(QStringLiteral("cut.png"));
    m.chooseSaveFile = [&] { return std::optional<QString>(file); };
    QTest::mouseClick(child<QPushButton>(m, "BtnSaveObj"), Qt::LeftButton);
    QVERIFY(f.errors.isEmpty());
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isHidden() &&
            child<QFrame>(m, "PanelInfoObject")->isHidden());
    QCOMPARE(child<Shape>(m, "ShapeCOlor")->brushColor(), QColor(255, 255, 255));
    QImage img(file);
    // The small block, columns 47 to 51 and rows 104 to 106.
    QCOMPARE(img.size(), QSize(5, 3));
    QVERIFY(!img.hasAlphaChannel());
    QCOMPARE(img.pixel(0, 0), 0xff000000u);
  }

  void saveWithTransparentBackground() {
    QTemporaryDir dir;
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detect(m, {280, 180}, {450, 300});
    // Ticked after the detection, so the save has to go by the option as it stands when the button
    // is clicked.
    f.settings->CB_SaveTransparent->setChecked(true);
    const QString file = dir.filePath(QStringLiteral("cut.png"));
    m.chooseSaveFile = [&] { return std::optional<QString>(file); };
    QTest::mouseClick(child<QPushButton>(m, "BtnSaveObj"), Qt::LeftButton);
    QImage img(file);
    QCOMPARE(img.size(), QSize(120, 80));
    QVERIFY(img.hasAlphaChannel());
    QCOMPARE(qAlpha(img.pixel(0, 0)), 255);  // black stays opaque black
    QCOMPARE(img.pixel(0, 0), 0xff000000u);
    // Pixel (35, 25) of the cut is (335, 225) on the screen, inside the hole that starts at (330,
    // 220).
    QCOMPARE(qAlpha(img.pixel(35, 25)), 0);  // the hole of background colour
  }

  void cancelWritesNothingAndEmptySlotsSayNothingToSave() {
    QTemporaryDir dir;
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detect(m, {280, 180}, {450, 300});
    // An empty optional is the user cancelling the dialog: no message, but the button still goes
    // away.
    m.chooseSaveFile = [] { return std::optional<QString>(); };
    QTest::mouseClick(child<QPushButton>(m, "BtnSaveObj"), Qt::LeftButton);
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(f.errors.isEmpty());
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isHidden());
    // A slot flat in one direction: nothing to save, said in a message.
    bool asked = false;
    // This chooser records being called, which shows that the empty slot is noticed before any
    // file name is asked for.
    m.chooseSaveFile = [&] {
      asked = true;
      return std::optional<QString>(dir.filePath(QStringLiteral("x.png")));
    };
    Shape* handle = child<Shape>(m, "ShapeX2Y2");  // dragged onto the left edge: 0 wide
    handleMouse(handle, QEvent::MouseButtonPress, {425, 285});
    // Travel of -120 and 0 brings XMax from 420 to 300, equal to XMin, while the height stays 80.
    // One flat direction is enough to leave nothing to save.
    handleMouse(handle, QEvent::MouseMove, {305, 285});
    handleMouse(handle, QEvent::MouseButtonRelease, {305, 285});
    QCOMPARE(f.st().MyRectangle[0], (Type_Rectangle{300, 200, 300, 280, 0xffffff}));
    // click() triggers the button directly, without needing it to be on show or under a pointer.
    child<QPushButton>(m, "BtnSaveObj")->click();
    QVERIFY(!asked);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(QDir(dir.path()).isEmpty());
  }

  void saveFailureIsReportedAndTheProgramGoesOn() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    detect(m, {280, 180}, {450, 300});
    // The directory does not exist, so writing fails after a name was properly chosen. There must
    // be exactly one message, naming the path, and the overlay must stay up.
    m.chooseSaveFile = [] {
      return std::optional<QString>(QStringLiteral("/nonexistent-dir/cut.png"));
    };
    QTest::mouseClick(child<QPushButton>(m, "BtnSaveObj"), Qt::LeftButton);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors[0].contains(QStringLiteral("nonexistent-dir")));
    QVERIFY(m.overlayWindow()->isVisible());
  }
};

QTEST_MAIN(TestObjects)
#include "tst_objects.moc"
