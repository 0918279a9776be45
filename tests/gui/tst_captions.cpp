// Every text whole inside its control, in the desktop fonts of a plain Debian (DejaVu Sans 9),
// GNOME (Cantarell 11) and KDE Plasma (Noto Sans 10), each one that is installed, at the
// scale of the run (QT_SCALE_FACTOR 1, 1.5 and 2: one run each). What is measured is what is
// drawn: the control painted with its text and with none, the pixels that differ are the
// text's ink. The ink must lie inside the style's contents of a button, check box or radio
// button, be as wide and as high as the text drawn alone in the control's font (not cut off
// by the control's edge), and lie on no other control of its window.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>

#include "Fixture.h"

using namespace tess;
using namespace tess::test;

namespace {

qreal dpr() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

// The bounding box of the pixels where two pictures of one size differ; empty if none.
QRect differing(const QImage& a, const QImage& b) {
  const QImage pa = a.convertToFormat(QImage::Format_ARGB32);
  const QImage pb = b.convertToFormat(QImage::Format_ARGB32);
  int left = pa.width(), right = -1, top = pa.height(), bottom = -1;
  for (int y = 0; y < pa.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
    for (int x = 0; x < pa.width(); ++x) {
      if (ra[x] == rb[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The text's ink in the control, in device pixels of the control's picture.
// Held at its size meanwhile: a layout would shrink a check box with no text.
QRect inkIn(QWidget* control, const QString& text) {
  const QVariant was = control->property("text");
  const QSize min = control->minimumSize(), max = control->maximumSize();
  control->setFixedSize(control->size());
  control->setProperty("text", text);
  const QImage with = control->grab().toImage();
  control->setProperty("text", QString());
  const QImage without = control->grab().toImage();
  control->setProperty("text", was);
  control->setMinimumSize(min);
  control->setMaximumSize(max);
  return differing(with, without);
}

// The text's ink drawn alone, unclipped, in the control's font, as a button draws its caption
// (the mnemonic's letter underlined): its size in device pixels.
QSize inkAlone(const QWidget* control, const QString& text) {
  const QSize logical(400, 100);
  QImage blank(logical * dpr(), QImage::Format_ARGB32);
  blank.setDevicePixelRatio(dpr());
  blank.fill(Qt::white);
  QImage drawn = blank;
  QPainter p(&drawn);
  p.setFont(control->font());
  p.setPen(Qt::black);
  p.drawText(QRectF(QPointF(10, 10), logical), Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop,
             text);
  p.end();
  return differing(drawn, blank).size();
}

// Where the style draws a button's caption, in device pixels; the whole control for others.
QRect roomOf(const QWidget* control) {
  QRect room = control->rect();
  if (const auto* b = qobject_cast<const QAbstractButton*>(control)) {
    QStyleOptionButton o;
    o.initFrom(b);
    o.rect = b->rect();
    o.text = b->text();
    o.icon = b->icon();
    const QStyle::SubElement e = qobject_cast<const QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                                 : qobject_cast<const QRadioButton*>(b)
                                     ? QStyle::SE_RadioButtonContents
                                     : QStyle::SE_PushButtonContents;
    room = b->style()->subElementRect(e, &o, b);
  }
  return QRect(qFloor(room.x() * dpr()), qFloor(room.y() * dpr()), qFloor(room.width() * dpr()),
               qFloor(room.height() * dpr()));
}

struct Shown {
  QWidget* control;
  QString text;
};

// The texts of the strip, the overlay's panels and the Setting window, each control with the
// widest texts it shows: positions and sizes of a 4K screen, the tenth object.
std::vector<Shown> texts(TFormMain& m, TFormSetting& s) {
  std::vector<Shown> out;
  auto own = [&](QWidget* w) { out.push_back({w, w->property("text").toString()}); };
  for (QPushButton* b : child(m, "PanelMain")->findChildren<QPushButton*>()) own(b);
  for (const char* t : {"#DDDDDD", "#888888"}) out.push_back({child(m, "EditColor"), t});
  for (const char* t :
       {"Left = 3839 , Top = 2159", "Xr = 3840 , Yr = 2160", "X : 1200 , Y :  1200"})
    out.push_back({child(m, "LabelColor"), t});
  out.push_back({child(m, "BtnSaveObj"), QStringLiteral("Save Object 10")});
  for (const char* t : {"Width = 3840\r\nHeight = 2160", "#DDDDDD"})
    out.push_back({child(m, "LabelPosition"), t});
  own(child(m, "Button9"));
  for (const char* group : {"RG_MO_Type", "RG_MO_Object", "CK_MO_Draw"}) {
    auto* box = child<QGroupBox>(m, group);
    box->layout()->activate();
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) own(b);
  }
  // The shortcut's status wraps its longer answers onto a second line, which this
  // single-line measure cannot judge; it is left out.
  for (QLabel* l : s.findChildren<QLabel*>())
    if (l->objectName() != QLatin1String("LabelKeyStatus")) own(l);
  for (QAbstractButton* b : s.findChildren<QAbstractButton*>())
    if (!b->isHidden() && !b->text().isEmpty()) own(b);
  return out;
}

// What is wrong with the texts of the three windows: nothing, or a line for each fault.
QStringList faultsOf(TFormMain& m, TFormSetting& s) {
  QStringList faults;
  for (const Shown& t : texts(m, s)) {
    const QString what = QStringLiteral("%1 \"%2\"").arg(t.control->objectName(), t.text);
    const QRect ink = inkIn(t.control, t.text);
    const QSize alone = inkAlone(t.control, t.text);
    if (ink.isEmpty() || alone.isEmpty()) {
      faults << what + QStringLiteral(": nothing drawn");
      continue;
    }
    const QRect room = roomOf(t.control);
    if (!room.contains(ink))
      faults << QStringLiteral("%1: ink x %2..%3 y %4..%5 outside %6..%7, %8..%9")
                    .arg(what)
                    .arg(ink.left())
                    .arg(ink.right())
                    .arg(ink.top())
                    .arg(ink.bottom())
                    .arg(room.left())
                    .arg(room.right())
                    .arg(room.top())
                    .arg(room.bottom());
    // A pixel less for where the text falls between two pixels.
    if (ink.width() < alone.width() - 1 || ink.height() < alone.height() - 1)
      faults << QStringLiteral("%1: %2x%3 drawn of %4x%5")
                    .arg(what)
                    .arg(ink.width())
                    .arg(ink.height())
                    .arg(alone.width())
                    .arg(alone.height());
    // On no other control (where the layout puts it, not the tools: the save button is
    // placed at each detection), the picture under them all aside: the ink in its
    // parent's logical pixels.
    if (t.control->isHidden()) continue;
    const QRectF inParent = QRectF(QPointF(ink.topLeft()) / dpr(), QSizeF(ink.size()) / dpr())
                                .translated(t.control->pos());
    for (QWidget* other :
         t.control->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == t.control || other->isHidden() || other->objectName().isEmpty() ||
          qobject_cast<OverlayView*>(other))
        continue;
      if (QRectF(other->geometry()).intersects(inParent))
        faults << what + QStringLiteral(": on ") + other->objectName();
    }
  }
  return faults;
}

bool installed(const QFont& font) { return QFontDatabase::families().contains(font.family()); }

// The desktop's font, as its platform theme gives it before any window is made, for as long
// as this lives.
struct DesktopFont {
  explicit DesktopFont(const QFont& f) { QApplication::setFont(f); }
  ~DesktopFont() { QApplication::setFont(before); }
  const QFont before = QApplication::font();
};

// The desktops' default fonts (made once the application is).
QFont dejaVu() { return QFont(QStringLiteral("DejaVu Sans"), 9); }
QFont cantarell() { return QFont(QStringLiteral("Cantarell"), 11); }
QFont noto() { return QFont(QStringLiteral("Noto Sans"), 10); }

}  // namespace

class TestCaptions : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qInfo("device pixel ratio %g", dpr()); }

  void textsAreWholeInTheirControls_data() {
    QTest::addColumn<QFont>("font");
    QTest::addRow("Debian, DejaVu Sans 9") << dejaVu();
    QTest::addRow("GNOME, Cantarell 11") << cantarell();
    QTest::addRow("KDE, Noto Sans 10") << noto();
  }
  void textsAreWholeInTheirControls() {
    QFETCH(QFont, font);
    if (!installed(font)) QSKIP(qPrintable(font.family() + QStringLiteral(" is not installed")));
    DesktopFont desktop(font);
    Fixture f;
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m, "BtnMultiObject"), Qt::LeftButton);
    // Narrower or smaller where need be, never another family.
    for (const QWidget* w : {child(m, "BtnCapture"), child(m, "LabelPosition"),
                             static_cast<QWidget*>(f.settings->eRed)}) {
      const QFontInfo used(w->font());
      QCOMPARE(used.family(), font.family());
      qInfo("%s: %s %g pt", qPrintable(w->window()->objectName()), qPrintable(used.styleName()),
            used.pointSizeF());
    }
    const QStringList faults = faultsOf(m, *f.settings);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // The desktop's font changed while the program runs (GNOME's font setting): fitted anew.
  void fittedAgainWhenTheDesktopFontChanges() {
    if (!installed(dejaVu()) || !installed(cantarell())) QSKIP("needs DejaVu Sans and Cantarell");
    DesktopFont desktop(dejaVu());
    Fixture f;
    TFormMain& m = *f.main;
    QTest::mouseClick(child<QPushButton>(m, "BtnCapture"), Qt::LeftButton);
    QApplication::setFont(cantarell());
    for (const QWidget* w : {child(m, "BtnCapture"), child(m, "LabelPosition"),
                             static_cast<QWidget*>(f.settings->eRed)})
      QCOMPARE(QFontInfo(w->font()).family(), cantarell().family());
    const QStringList faults = faultsOf(m, *f.settings);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
