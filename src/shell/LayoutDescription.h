#pragma once
// What `tessaron --describe-layout` prints: where the controls of the docked strip and of the
// Setting window are, read from the widgets themselves, so that a tool driving the program
// (the end-to-end tests) clicks where the program really put them.

#include <QByteArray>

class QWidget;

namespace tess {

// JSON, one object:
//   {"toolbar": [{"name": "BtnCapture", "text": "&Capture Screen",
//                 "x": 8, "y": 3, "w": 96, "h": 25}, ...],
//    "setting": {"w": 314, "h": 429, "boxes": [{"name": "CB_CaptureScreen", ...}, ...]}}
// Toolbar controls are the strip's named controls in its logical pixels, counted from the
// strip's top-left corner (as docked at its usual width); the Setting window's check boxes
// are in its client area. `strip` is the main window, `setting` the Setting window.
QByteArray describeLayout(const QWidget& strip, const QWidget& setting);

}  // namespace tess
