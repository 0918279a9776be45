#pragma once
// The two things every fixed layout here does: put a named control at its place, and show
// a TGraphicsColor (0x00BBGGRR) as a QColor.

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/Color.h"

namespace tess {

// A new W under parent, named (tests and the focus order find it by name) and placed at
// (x, y) with size w x h in the parent's logical pixels.
template <typename W>
W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

inline QColor qcolor(TGraphicsColor c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

}  // namespace tess
