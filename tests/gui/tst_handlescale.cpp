// Handle drags on a scaled screen (QT_SCALE_FACTOR, one run per scale): a drag of (dx, dy)
// device pixels moves the object's corner by exactly (dx, dy). Placing the handles with
// floor(x / scale) and reading the travel from the cursor in whole logical pixels grew a
// box by (6, 4) for a drag of (5, 3) at scale 2.
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QtMath>

#include "Fixture.h"

using namespace tess;
using namespace tess::test;

namespace {

qreal dpr() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

// A device pixel in the overlay's logical coordinates: fractional at 1.5.
QPointF logical(QPoint device) { return QPointF(device) / dpr(); }

void overlayMouse(TFormMain& m, QEvent::Type type, QPoint device) {
  OverlayView* v = child<OverlayView>(m, "ImageMain");
  const QPointF p = logical(device);
  const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(type, p, v->mapToGlobal(p), b, held, Qt::NoModifier);
  QApplication::sendEvent(v, &e);
}

// The object at odd device pixels: (301, 203), 121 by 79.
const QRect kBlock(301, 203, 121, 79);

}  // namespace

class TestHandleScale : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qInfo("device pixel ratio %g", dpr()); }

  void dragMovesTheCornerByTheTravel_data() {
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QPoint>("travel");  // device pixels
    for (QPoint t : {QPoint(5, 3), QPoint(3, 1), QPoint(1, 1), QPoint(-7, -5), QPoint(0, 1)})
      QTest::addRow("bottom-right %+d,%+d", t.x(), t.y()) << QStringLiteral("ShapeX2Y2") << t;
    for (QPoint t : {QPoint(1, 1), QPoint(-3, 5), QPoint(5, 3)})
      QTest::addRow("top-left %+d,%+d", t.x(), t.y()) << QStringLiteral("ShapeX1Y1") << t;
  }
  void dragMovesTheCornerByTheTravel() {
    QFETCH(QString, handle);
    QFETCH(QPoint, travel);
    const QSize device = screenSize() * dpr();
    Raster pic(device.width(), device.height(), rgb(235, 235, 210));
    pic.fill({kBlock.left(), kBlock.top(), kBlock.right() + 1, kBlock.bottom() + 1},
             rgb(30, 90, 160));
    Fixture f(pic);
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m, "BtnDetectObject"), Qt::LeftButton);
    overlayMouse(m, QEvent::MouseButtonPress, {296, 198});
    overlayMouse(m, QEvent::MouseMove, {427, 287});
    overlayMouse(m, QEvent::MouseButtonRelease, {427, 287});
    const Type_Rectangle detected{301, 203, 422, 282, 0xd2ebeb};
    QCOMPARE(f.st().MyRectangle[0], detected);

    Shape* h = child<Shape>(m, qPrintable(handle));
    QVERIFY(h->isVisible());
    // Grabbed a few device pixels inside the handle, taken there in two moves.
    const QPoint grab(qCeil(h->x() * dpr()) + 5, qCeil(h->y() * dpr()) + 7);
    handleMouse(h, QEvent::MouseButtonPress, logical(grab));
    handleMouse(h, QEvent::MouseMove, logical(grab + travel / 2));
    handleMouse(h, QEvent::MouseMove, logical(grab + travel));
    handleMouse(h, QEvent::MouseButtonRelease, logical(grab + travel));

    Type_Rectangle want = detected;
    if (handle == QLatin1String("ShapeX1Y1")) {
      want.XMin += travel.x();
      want.YMin += travel.y();
    } else {
      want.XMax += travel.x();
      want.YMax += travel.y();
    }
    QCOMPARE(f.st().MyRectangle[0], want);
    QCOMPARE(child<QLabel>(m, "LabelPosition")->text(), QStringLiteral("Width = %1\r\nHeight = %2")
                                                            .arg(want.XMax - want.XMin)
                                                            .arg(want.YMax - want.YMin));
    // The handle stands at its corner, to the device pixel the logical grid allows.
    const QPoint corner = handle == QLatin1String("ShapeX1Y1")
                              ? QPoint(want.XMin - 20, want.YMin - 20)
                              : QPoint(want.XMax, want.YMax);
    QVERIFY2(qAbs(h->x() * dpr() - corner.x()) < dpr() && qAbs(h->y() * dpr() - corner.y()) < dpr(),
             qPrintable(QStringLiteral("handle at %1,%2").arg(h->x()).arg(h->y())));
  }
};

QTEST_MAIN(TestHandleScale)
#include "tst_handlescale.moc"
