#include "widgets/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

namespace tess {

namespace {

QStyleOptionButton buttonOption(const QAbstractButton& b) {
  QStyleOptionButton o;
  o.initFrom(&b);
  o.rect = b.rect();
  o.text = b.text();
  o.icon = b.icon();
  o.iconSize = b.iconSize();
  if (const auto* p = qobject_cast<const QPushButton*>(&b)) {
    if (p->autoDefault()) o.features |= QStyleOptionButton::AutoDefaultButton;
    if (p->isDefault()) o.features |= QStyleOptionButton::DefaultButton;
    if (p->isFlat()) o.features |= QStyleOptionButton::Flat;
  }
  return o;
}

// A button's caption is centred, with room wanted on both sides; other texts start at their
// control's left edge.
bool centred(const QWidget& control) { return qobject_cast<const QPushButton*>(&control); }

// QLineEdit's own space between its frame and its text, and the cursor's pixel after it.
constexpr qreal kLineEditMargin = 2;
constexpr qreal kCursorWidth = 1;

// The faces of `family` narrower than its regular one, of the same weight and slant:
// "DejaVu Sans" has "Condensed"; Cantarell, Noto Sans (as Debian packages them) and Segoe UI
// have none. A face asked for by stretch alone would be squeezed by Qt where the family has
// no such face, so only the faces the family has are offered.
QStringList narrowerFaces(const QString& family, const QFont& base) {
  QStringList faces;
  const QFontInfo info(base);
  for (const QString& style : QFontDatabase::styles(family)) {
    const bool narrow = style.contains(QLatin1String("Condensed"), Qt::CaseInsensitive) ||
                        style.contains(QLatin1String("Narrow"), Qt::CaseInsensitive);
    if (narrow && QFontDatabase::weight(family, style) == info.weight() &&
        QFontDatabase::italic(family, style) == info.italic())
      faces << style;
  }
  return faces;
}

QFont sized(QFont f, bool points, qreal size) {
  if (points)
    f.setPointSizeF(size);
  else
    f.setPixelSize(qRound(size));
  return f;
}

}  // namespace

QRectF textRoom(const QWidget& control) {
  QStyle* const style = control.style();
  if (const auto* b = qobject_cast<const QAbstractButton*>(&control)) {
    const QStyleOptionButton o = buttonOption(*b);
    const QStyle::SubElement e = qobject_cast<const QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                                 : qobject_cast<const QRadioButton*>(b)
                                     ? QStyle::SE_RadioButtonContents
                                     : QStyle::SE_PushButtonContents;
    return style->subElementRect(e, &o, b);
  }
  if (const auto* e = qobject_cast<const QLineEdit*>(&control)) {
    QStyleOptionFrame o;
    o.initFrom(e);
    o.rect = e->rect();
    o.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
    o.state |= QStyle::State_Sunken;
    const QMargins m = e->textMargins();
    return QRectF(style->subElementRect(QStyle::SE_LineEditContents, &o, e))
        .adjusted(kLineEditMargin + m.left(), m.top(), -kLineEditMargin - m.right(), -m.bottom());
  }
  return control.contentsRect();
}

QSizeF textSize(const QWidget& control, const QFont& font, const QString& text) {
  const QFontMetricsF fm(font);
  QSizeF size = fm.size(Qt::TextShowMnemonic, text);
  // An icon is drawn beside the caption, 4 pixels apart, as the common style lays them out.
  if (const auto* b = qobject_cast<const QAbstractButton*>(&control); b && !b->icon().isNull())
    size.rwidth() += b->iconSize().width() + 4;
  if (qobject_cast<const QLineEdit*>(&control)) size.rwidth() += kCursorWidth;
  return size;
}

bool captionsFit(const std::vector<Caption>& captions, const QFont& font) {
  for (const Caption& c : captions) {
    const QRectF room = textRoom(*c.control);
    const qreal spare = (centred(*c.control) ? 2 : 1) * kTextMargin;
    QStringList texts = c.texts;
    if (texts.isEmpty()) texts << c.control->property("text").toString();
    for (const QString& text : texts) {
      const QSizeF size = textSize(*c.control, font, text);
      if (size.width() + spare > room.width()) return false;
      if (text.contains(QLatin1Char('\n')) && size.height() > room.height()) return false;
    }
  }
  return true;
}

QFont fittingFont(const QFont& base, const std::vector<Caption>& captions) {
  if (captionsFit(captions, base)) return base;
  // "Sans Serif" is a name for a family, which has the faces.
  const QString family = QFontInfo(base).family();
  QFont regular = base;
  regular.setFamilies({family});
  const QStringList narrow = narrowerFaces(family, base);
  const bool points = base.pointSizeF() > 0;
  const qreal full = points ? base.pointSizeF() : base.pixelSize();
  const qreal step = points ? 0.5 : 1;
  QFont last = base;
  for (qreal size = full; size >= full / 2; size -= step) {
    if (size < full) {
      last = sized(regular, points, size);
      if (captionsFit(captions, last)) return last;
    }
    for (const QString& face : narrow) {
      QFont f = sized(regular, points, size);
      f.setStyleName(face);
      if (captionsFit(captions, f)) return f;
      last = f;
    }
  }
  return last;
}

namespace {

// Chooses the window's font again when the desktop's changes (a new system font, or another
// style with other margins).
class TextFitter : public QObject {
 public:
  TextFitter(QWidget* window, std::vector<Caption> captions)
      : QObject(window), window_(window), captions_(std::move(captions)) {
    window->installEventFilter(this);
    // Qt tells the application of a new font, and only the windows among the widgets.
    qApp->installEventFilter(this);
    fit();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if ((watched == qApp && e->type() == QEvent::ApplicationFontChange) ||
        (watched == window_ && e->type() == QEvent::StyleChange))
      fit();
    return false;
  }

 private:
  void fit() {
    // The desktop's font for this kind of window, not the one set here before.
    QFont f = fittingFont(QApplication::font(window_), captions_);
    // All of it its own: the toolbar, moved into the overlay, keeps its font there.
    f.setResolveMask(QFont::AllPropertiesResolved);
    window_->setFont(f);
  }

  QWidget* window_;
  std::vector<Caption> captions_;
};

}  // namespace

void keepTextsWhole(QWidget* window, std::vector<Caption> captions) {
  new TextFitter(window, std::move(captions));
}

}  // namespace tess
