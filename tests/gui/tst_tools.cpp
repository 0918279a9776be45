// The tools on the overlay, driven with the mouse: texts, panel places, slots, clipboard.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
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
// The colour the tests expect for the lines drawn on the overlay, and at half strength for the
// tint over a found object.
const Pixel kBlue = rgb(0, 0, 255);

// A white screen with a black 120 by 80 block at (300, 200) and a 5 by 3 one at (47, 104).
Raster blocks() {
  // The picture is as large as the screen, so a mouse position on the overlay and a pixel of the
  // capture share the same coordinates.
  Raster pic(screenSize().width(), screenSize().height(), kWhite);
  // The right and bottom of a rectangle are exclusive: 420 - 300 = 120 columns, the last black one
  // being 419.
  pic.fill({300, 200, 420, 280}, kBlack);
  pic.fill({47, 104, 52, 107}, kBlack);
  return pic;
}

// Chooses a tool as the user would: capture first (the tool buttons start disabled).
void use(TFormMain& m, QPushButton* tool) {
  // Capturing only when nothing is loaded lets a test call this twice to change tools and keep the
  // marks the first tool left on the overlay.
  if (!m.session().state().MyIsLoad)
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
  QTest::mouseClick(tool, Qt::LeftButton);
}

void move(TFormMain& m, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
  moveOnOverlay(m, QPointF(x, y), held);
}
void press(TFormMain& m, int x, int y, Qt::KeyboardModifiers k = {},
           Qt::MouseButton b = Qt::LeftButton) {
  QTest::mousePress(child<OverlayView>(m, "ImageMain"), b, k, QPoint(x, y));
}
void release(TFormMain& m, int x, int y, Qt::KeyboardModifiers k = {},
             Qt::MouseButton b = Qt::LeftButton) {
  QTest::mouseRelease(child<OverlayView>(m, "ImageMain"), b, k, QPoint(x, y));
}
// Plays a whole left-button drag: press, a move to the midpoint, a move to the end, release. When
// both points are equal no move is sent at all, which makes it a plain click.
void drag(TFormMain& m, QPoint from, QPoint to) {
  press(m, from.x(), from.y());
  if (from != to) {
    move(m, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2, Qt::LeftButton);
    move(m, to.x(), to.y(), Qt::LeftButton);
  }
  release(m, to.x(), to.y());
}

}  // namespace

// Qt Test runs each private slot as one test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own Fixture around a picture, picks a tool with
// use(), sends mouse events to the overlay and then compares widgets, clipboard, tool state and
// overlay pixels.
class TestTools : public QObject {
  Q_OBJECT

 private slots:
  void measureMoveShowsTheRunsAndDrawsTheCrosshair() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnMeasure"));
    move(m, 350, 230);
    // The counts are the unbroken runs of similar colour through the cursor: columns 300 to 419
    // along row 230, and rows 200 to 279 along column 350.
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QStringLiteral("Width = 120\r\nHeight = 80"));
    QVERIFY(child<QFrame>(m, "PanelInfoObject")->isVisible());
    // The panel stands at the cursor plus (20, 30): 350 + 20 and 230 + 30.
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), QPoint(370, 260));
    // Width and height come first, then the left, top, right and bottom bounds. The last two lie
    // one past the run, so 420 - 300 gives the width.
    QCOMPARE(f.st().MyMeasure, (Type_Measure{120, 80, 300, 200, 420, 280}));
    // The crosshair covers exactly the counted pixels, in the line colour (blue).
    const Raster& ov = overlayOf(m);
    QCOMPARE(ov.at(300, 230), kBlue);
    QCOMPARE(ov.at(419, 230), kBlue);
    QCOMPARE(ov.at(420, 230), kWhite);
    QCOMPARE(ov.at(299, 230), kWhite);
    QCOMPARE(ov.at(350, 200), kBlue);
    QCOMPARE(ov.at(350, 279), kBlue);
    QCOMPARE(ov.at(350, 280), kWhite);
    // The next move wipes the previous crosshair.
    move(m, 10, 500);
    // The reference taken above follows the live overlay, so it sees the redraw without being
    // fetched again.
    QCOMPARE(ov.at(300, 230), kBlack);
    QCOMPARE(f.st().MyMeasure.Width, screenSize().width());  // a run to both edges
    QCOMPARE(ov.at(0, 500), kBlue);
  }

  void measureClickCopiesTheLastMeasurement() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnMeasure"));
    press(m, 5, 5);  // before any move: zero
    QCOMPARE(f.clipboard(), QStringLiteral("width: 0px;\r\nheight: 0px;\r\n"));
    release(m, 5, 5);
    move(m, 350, 230);
    // The copy happens on the press, before any release, and the right button serves as well as
    // the left.
    press(m, 350, 230, {}, Qt::RightButton);
    QCOMPARE(f.clipboard(), QStringLiteral("width: 120px;\r\nheight: 80px;\r\n"));
    QCOMPARE(child<QLineEdit>(m, "EditColor")->text(),
             QStringLiteral("#000000"));  // from the capture
    QCOMPARE(child<QLabel>(m, "LabelColor")->text(), QStringLiteral("Left = 350 , Top = 230"));
    QVERIFY(child<QFrame>(m, "PanelInfoObject")->isHidden());
    // The press records the start corner and sets the flag; the release records the end corner and
    // clears it. The two points differ, so a mix-up between them would show.
    QCOMPARE(f.st().Tool2_XMin, 350);
    QVERIFY(f.st().MyIsTool2);
    release(m, 351, 232);
    QCOMPARE(f.st().Tool2_XMax, 351);
    QVERIFY(!f.st().MyIsTool2);
  }

  void thresholdsAreReadAtEachMove() {
    Raster pic = blocks();
    // Columns 100 to 109 are near-black and 110 to 119 black, with white on both sides. The run
    // from x = 105 is therefore 10 or 20 wide, depending on whether a difference of 10 per channel
    // is accepted.
    pic.fill({100, 300, 110, 310}, rgb(10, 10, 10));  // near-black, then black
    pic.fill({110, 300, 120, 310}, kBlack);
    Fixture f(pic);
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnMeasure"));
    move(m, 105, 305);
    QCOMPARE(f.st().MyMeasure.Width, 10);
    // The limit is inclusive: near-black and black differ by exactly 10 and still join into one
    // run.
    f.settings->CB_Level->setCurrentIndex(1);  // Low: 10 on every channel
    // The cursor has not changed place, yet the move must measure again with the new thresholds.
    move(m, 105, 305);
    QCOMPARE(f.st().MyMeasure.Width, 20);  // black is within 10, the white around is not
    // No two channel values differ by more than 255, so every pixel now matches and the run
    // reaches both screen edges.
    f.settings->tR->setValue(255);
    f.settings->tG->setValue(255);
    f.settings->tB->setValue(255);
    move(m, 105, 305);
    QCOMPARE(f.st().MyMeasure.Width, screenSize().width());
  }

  void detectDragShowsTheSpan() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnDetectObject"));
    press(m, 100, 100);
    // No button is passed as held here, yet the drag goes on: it is the earlier press that counts.
    move(m, 95, 120);
    // Both end pixels are counted, whichever way the drag goes: 100 - 95 + 1 = 6 and 120 - 100 + 1
    // = 21.
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(), QStringLiteral("Width = 6\r\nHeight = 21"));
    // While dragging, the panel is at (95 + 10, 120 + 10), closer to the cursor than the (20, 30)
    // used when measuring.
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), QPoint(105, 130));
    const Raster& ov = overlayOf(m);
    QCOMPARE(ov.at(95, 100), kBlue);  // outline from the smaller corner...
    QCOMPARE(ov.at(99, 119), kBlue);
    QCOMPARE(ov.at(100, 110), kWhite);  // ...leaving out the larger column and row
    QCOMPARE(ov.at(97, 120), kWhite);
  }

  void detectFindsTheObjectStoresAndCopiesIt() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnDetectObject"));
    drag(m, {450, 300}, {280, 150});  // bottom-right to top-left
    // This label keeps the size of the dragged area, 450 - 280 + 1 = 171 by 300 - 150 + 1 = 151,
    // while the other label gives the size of the object found in it.
    QCOMPARE(child<QLabel>(m, "LabelColor")->text(), QStringLiteral("Xr = 171 , Yr = 151"));
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QStringLiteral("Width = 120\r\nHeight = 80"));
    QCOMPARE(f.clipboard(), QStringLiteral("width: 120px;\r\nheight: 80px;\r\n"));
    const ToolState& s = f.st();
    QCOMPARE(s.MyRectangle[0], (Type_Rectangle{300, 200, 420, 280, 0xffffff}));
    QCOMPARE(s.MyMeasure, (Type_Measure{120, 80, 300, 200, 420, 280}));
    // The corners of the drag are replaced by the bounds of the object, so nothing of (450, 300)
    // or (280, 150) is left here.
    QCOMPARE((std::array{s.Tool2_XMin, s.Tool2_YMin, s.Tool2_XMax, s.Tool2_YMax}),
             (std::array{300, 200, 420, 280}));
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isVisible());
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->text(), QStringLiteral("Save Object 1"));
    // The button is 100 wide and ends 10 left of the object's right edge; its top is 30 below the
    // object, 280 + 30 = 310.
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->pos(), QPoint(420 - 100 - 10, 310));
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), QPoint(430, 310));
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isVisible() && child<Shape>(m, "ShapeX2Y2")->isVisible());
    // The first marker starts 20 left of and above the object's corner, (300 - 20, 200 - 20); the
    // second starts at the exclusive corner (420, 280). Neither covers the object.
    QCOMPARE(child<Shape>(m, "ShapeX1Y1")->pos(), QPoint(280, 180));
    QCOMPARE(child<Shape>(m, "ShapeX2Y2")->pos(), QPoint(420, 280));
    // The box is tinted with blue at half opacity; outside it the capture is untouched.
    const Raster& ov = overlayOf(m);
    // Half of blue over black: 255 / 2 rounds up to 128.
    QCOMPARE(ov.at(300, 200), rgb(0, 0, 128));
    QCOMPARE(ov.at(419, 279), rgb(0, 0, 128));
    QCOMPARE(ov.at(420, 280), kWhite);
    QCOMPARE(ov.at(299, 200), kWhite);
    QCOMPARE(ov.at(460, 320), kWhite);  // the drag outline is gone
  }

  void detectResultsGoToTheChosenSlot() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnDetectObject"));
    // Items count from 0 and the button's text from 1, so item 2 is "Object 3" and fills
    // MyRectangle[2].
    child<RadioGroup>(m, "RG_MO_Object")->item(2)->click();
    drag(m, {40, 100}, {60, 110});
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->text(), QStringLiteral("Save Object 3"));
    QCOMPARE(f.st().MyRectangle[2], (Type_Rectangle{47, 104, 52, 107, 0xffffff}));
    // The slot that was not chosen keeps its default value.
    QCOMPARE(f.st().MyRectangle[0], Type_Rectangle{});
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isHidden());  // 5 by 3 is not more than 10 by 10
    // No room left of the object's right edge: the button goes right of the size panel.
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), QPoint(52 + 10, 137));
    // The usual place would start at 52 - 100 - 10 = -58, off the screen. The button instead
    // follows the 98 wide panel with a gap of 10: 62 + 98 + 10 = 170.
    QCOMPARE(child<QPushButton>(m, "BtnSaveObj")->pos(), QPoint(52 + 10 + 98 + 10, 137));
  }

  void emptyOrCrossedResultsAreNoObject_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("click without moving") << QPoint(10, 40) << QPoint(10, 40);
    // Corners similar to each other, the differing rows in the wrong order: the search's
    // top bound comes out below its bottom bound.
    QTest::newRow("crossed bounds") << QPoint(500, 300) << QPoint(520, 320);
  }
  void emptyOrCrossedResultsAreNoObject() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    auto grey = [](int v) { return rgb(v, v, v); };
    Raster pic = blocks();
    // The exclusive bounds of 521 and 321 bring the drag's end (520, 320) into the patch. With
    // thresholds of 10 the corners, 5 and 15, are similar. The grey 20 in rows 300 to 304 differs
    // only from the corner of 5 (by 15), and the grey 0 in rows 307 to 320 only from the corner of
    // 15.
    pic.fill({500, 300, 521, 321}, grey(10));
    pic.set(500, 300, grey(5));
    pic.set(520, 320, grey(15));
    for (int y = 300; y <= 304; ++y) pic.set(510, y, grey(20));
    for (int y = 307; y <= 320; ++y) pic.set(505, y, grey(0));
    Fixture f(pic);
    f.settings->CB_Level->setCurrentIndex(1);  // thresholds 10
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnDetectObject"));
    // Set after the capture and just before the drag, so any copy made by the drag would overwrite
    // it.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    // A copy, not a reference: the state itself may change during the drag.
    const ToolState before = f.st();
    drag(m, from, to);
    QCOMPARE(f.st().MyRectangle, before.MyRectangle);
    QCOMPARE(f.st().MyMeasure, before.MyMeasure);
    QCOMPARE(f.clipboard(), QStringLiteral("untouched"));
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isHidden() &&
            child<QFrame>(m, "PanelInfoObject")->isHidden());
    QVERIFY(child<Shape>(m, "ShapeX1Y1")->isHidden() && child<Shape>(m, "ShapeX2Y2")->isHidden());
    // Crossed bounds subtracted from each other would give a negative size, and its minus sign
    // would show here.
    QVERIFY(!child<QLabel>(m, "LabelPosition")->text().contains(QLatin1Char('-')));
    QVERIFY(overlayOf(m) == m.session().capture());  // no tint
  }

  void dragEndingOutsideTheCaptureIsClipped() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnDetectObject"));
    const QSize s = screenSize();
    // The end lies 300 right of and 200 below the screen. The search must stay within the capture
    // and still find the large block.
    drag(m, {250, 150}, {s.width() + 300, s.height() + 200});
    QCOMPARE(f.st().MyRectangle[0].XMin, 300);
    QCOMPARE(f.st().MyRectangle[0].XMax, 420);
    QVERIFY(f.errors.isEmpty());
  }

  void colorPickReadsTheOverlay() {
    Raster pic = blocks();
    // Three different channel values, so red and blue swapped on the way to the text would be
    // noticed.
    pic.set(600, 400, rgb(0x1A, 0x2B, 0x3C));
    Fixture f(pic);
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnMeasure"));
    move(m, 350, 240);  // leaves a crosshair on the overlay
    // The capture is already loaded, so this only changes the tool and the crosshair stays on the
    // overlay.
    use(m, child<QPushButton>(m, "BtnColor"));
    move(m, 600, 400);
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(), QStringLiteral("#1A2B3C"));
    QCOMPARE(child<Shape>(m, "ShapePositionColor")->brushColor(), QColor(0x1A, 0x2B, 0x3C));
    QVERIFY(child<Shape>(m, "ShapePositionColor")->isVisible());
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), QPoint(620, 430));
    QCOMPARE(child<QLabel>(m, "LabelColor")->text(), QStringLiteral("Left = 600 , Top = 400"));
    QCOMPARE(child<QLineEdit>(m, "EditColor")->text(),
             QStringLiteral("#ffffff"));  // a move does not pick
    press(m, 600, 400);
    QCOMPARE(f.clipboard(), QStringLiteral("#1A2B3C"));
    QCOMPARE(child<QLineEdit>(m, "EditColor")->text(), QStringLiteral("#1A2B3C"));
    QCOMPARE(child<Shape>(m, "ShapeCOlor")->brushColor(), QColor(0x1A, 0x2B, 0x3C));
    release(m, 600, 400);
    press(m, 320, 240);  // the crosshair mark is gone after the release's redraw...
    QCOMPARE(f.clipboard(), QStringLiteral("#000000"));
  }

  // The counterpart of the last step above: with no move or release between choosing the tool and
  // pressing, the crosshair is still there. The blue result shows that the pick reads the overlay,
  // not the black pixel of the capture beneath it.
  void colorPickPressOnAMarkGivesTheMarkColour() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnMeasure"));
    move(m, 350, 240);
    use(m, child<QPushButton>(m, "BtnColor"));
    press(m, 320, 240);  // on the crosshair
    QCOMPARE(f.clipboard(), QStringLiteral("#0000FF"));
  }

  void shiftReleaseShowsTheMagnifier() {
    Raster pic(screenSize().width(), screenSize().height(), kWhite);
    // Neighbouring pixels differ here, so a magnifier shifted by even one source pixel would fail
    // the comparison.
    for (int y = 150; y < 250; ++y)
      for (int x = 250; x < 350; ++x) pic.set(x, y, rgb(x & 0xff, y & 0xff, (x * y) & 0xff));
    Fixture f(pic);
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnColor"));
    press(m, 300, 200);
    release(m, 300, 200, Qt::ShiftModifier);
    const Raster& ov = overlayOf(m);
    // The 20 by 20 source pixels from (290, 190) are each drawn as a 10 by 10 square from (200,
    // 100). For i = 19 and dx = 9 that is column 399, showing source column 309. Three offsets in
    // each square check that it has one colour throughout.
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 20; ++i)
        for (auto [dx, dy] : {std::pair{0, 0}, {9, 9}, {3, 7}})
          QCOMPARE(ov.at(200 + 10 * i + dx, 100 + 10 * j + dy), pic.at(290 + i, 190 + j));
    // Column 199 is just left of the magnifier and column 400 just right of it, so both still show
    // the capture.
    QCOMPARE(ov.at(199, 150), pic.at(199, 150));
    QCOMPARE(ov.at(400, 299), pic.at(400, 299));
    // Over the magnifier the readout gives the enlarged pixel.
    move(m, 305, 207);
    // (305 - 200) / 10 and (207 - 100) / 10 are both 10, which is source pixel (290 + 10, 190 +
    // 10) = (300, 200).
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(),
             QString::fromStdString(colorText(toGraphicsColor(pic.at(300, 200)))));
    press(m, 300, 200);
    release(m, 300, 200);  // without Shift: the plain capture again
    QVERIFY(overlayOf(m) == m.session().capture());
  }

  // The size or colour panel stands at cursor + (20, 30), or on the other side of the
  // cursor where that would leave the screen; never under the cursor, which would then
  // move over the panel instead of the picture.
  void readoutNearTheEdgesStaysOnTheScreen_data() {
    const int W = screenSize().width(), H = screenSize().height();
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("panel");  // 98 by 50
    for (const char* tool : {"BtnMeasure", "BtnColor"}) {
      auto row = [&](const char* where, QPoint cursor, QPoint panel) {
        QTest::addRow("%s, %s", tool, where) << QString::fromLatin1(tool) << cursor << panel;
      };
      row("middle", {350, 240}, {370, 270});
      // On the usual side the panel would end at W - 5 + 20 + 98, past the screen. It flips to end
      // 20 left of the cursor, hence the cursor minus 20 minus its width of 98. Each axis flips by
      // itself.
      row("right edge", {W - 5, 240}, {W - 5 - 20 - 98, 270});
      row("bottom edge", {350, H - 5}, {370, H - 5 - 30 - 50});
      row("bottom-right corner", {W - 1, H - 1}, {W - 1 - 20 - 98, H - 1 - 30 - 50});
    }
  }
  void readoutNearTheEdgesStaysOnTheScreen() {
    QFETCH(QString, tool);
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, panel);
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, m.findChild<QPushButton*>(tool));
    move(m, cursor.x(), cursor.y());
    QVERIFY(child<QFrame>(m, "PanelInfoObject")->isVisible());
    QCOMPARE(child<QFrame>(m, "PanelInfoObject")->pos(), panel);
    QVERIFY(QRect(QPoint(0, 0), screenSize())
                .contains(child<QFrame>(m, "PanelInfoObject")->geometry()));
    QVERIFY(!child<QFrame>(m, "PanelInfoObject")->geometry().contains(cursor));
  }

  void magnifierNearTheEdgesStaysInside() {
    Fixture f(blocks());
    TFormMain& m = *f.main;
    use(m, child<QPushButton>(m, "BtnColor"));
    const QSize s = screenSize();
    // At (2, 2) the source area would begin at (-8, -8) and the enlarged one at (-98, -98), so
    // both need clipping. The other points do the same at the far corner and the left edge.
    for (QPoint p :
         {QPoint(2, 2), QPoint(s.width() - 1, s.height() - 1), QPoint(0, s.height() / 2)}) {
      press(m, p.x(), p.y());
      release(m, p.x(), p.y(), Qt::ShiftModifier);
    }
    // The magnified pixels that fit on the overlay are there; nothing else was touched.
    QCOMPARE(overlayOf(m).width(), s.width());
    // The enlarged area begins 100 before the cursor and the source 10 before it, so the cursor's
    // own pixel is drawn from itself: 100 / 10 = 10.
    QCOMPARE(overlayOf(m).at(0, s.height() / 2), m.session().capture().at(0, s.height() / 2));
    QVERIFY(f.errors.isEmpty());
  }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
