#pragma once
// Texts kept whole in the controls of a fixed layout. The controls keep the layout's sizes;
// their window's font is the desktop's where every text fits its control with a little room
// to spare, else the same family's narrower face, else the largest smaller size that fits.
// In the 9-point DejaVu Sans of a plain Debian desktop "Detect Object" is 83 pixels wide, and
// its 83-pixel button has 81 inside its frame: DejaVu Sans Condensed takes 64.

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <vector>

class QWidget;

namespace tess {

// Logical pixels a fitting font leaves free beside a text: on both sides of a centred
// caption, after a text that starts at its control's left edge.
inline constexpr qreal kTextMargin = 2;

struct Caption {
  const QWidget* control;
  QStringList texts;  // the widest it shows (a status line's longest numbers); empty: its text
};

// Where a control draws its text, in its own logical pixels: the style's contents of a button,
// check box or radio button, a line edit's text area, a label's contents.
QRectF textRoom(const QWidget& control);

// What `text` takes as `control` draws it in `font`: a button's mnemonic '&' not drawn and its
// icon beside it, a label's lines one under the other.
QSizeF textSize(const QWidget& control, const QFont& font, const QString& text);

// Whether every caption fits its control in `font`: each line within the width with the margin
// to spare; a text of several lines also within the height.
bool captionsFit(const std::vector<Caption>& captions, const QFont& font);

// The font for the captions: `base` if they fit in it, else the first that fits of its family's
// narrower faces at its size, then the smaller sizes (half a point apart) in each; the smallest
// tried (half the size) if none does.
QFont fittingFont(const QFont& base, const std::vector<Caption>& captions);

// Gives `window` the fitting font for its captions now, and again whenever the desktop's font
// or the style changes. The captions' controls are the window's own, or its children's.
void keepTextsWhole(QWidget* window, std::vector<Caption> captions);

}  // namespace tess
