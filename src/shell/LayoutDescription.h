#pragma once
// What `tessaron --describe-layout` prints: where the controls of the docked strip and of the
// Setting window are, read from the widgets themselves, so that a tool driving the program
// (the end-to-end tests) clicks where the program really put them.

#include <QByteArray>

#include "core/WindowLifecycle.h"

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

// What `tessaron --describe-desktop` prints: what the desktop it runs on does with the
// program's windows now, as the program itself finds it, so that a tool driving the program
// expects what the program will do rather than keeping its own list of desktops. JSON:
//   {"platform": "xcb", "minimise": "ask-manager" | "withdraw" | "toolkit",
//    "keepStripMapped": false, "activateDialogs": true, "captureKeepsWindowsMapped": true}
// `captureKeepsWindowsMapped`: a capture now would take our windows off the screen while
// they stay mapped (and so managed by the same frames), rather than hiding them.
QByteArray describeDesktop(const QString& platform, const DesktopCapabilities& caps,
                           bool captureKeepsWindowsMapped);

}  // namespace tess
