#pragma once
// Where the primary monitor, and any other, is.

#include <QRect>

class QScreen;

namespace tess {

// Device pixels per logical pixel of `screen`: on Wayland the output's own (its mode against
// its logical size: 1.5 for 1920x1080 shown as 1280x720), where Qt 6.4 has a whole ratio
// rounded up (2); elsewhere Qt's ratio. 1 for no screen.
qreal screenScale(const QScreen* screen);

// The primary monitor in device pixels, within the whole desktop (the root window on
// X11): a monitor need not start at (0, 0), and on a scaled display Qt's sizes are
// logical. Empty when there is no screen.
QRect primaryScreenDeviceRect();
// The same of any monitor.
QRect screenDeviceRect(const QScreen* screen);
// What all monitors cover together in device pixels: the bounding box of their rectangles.
QRect desktopDeviceRect();

// What a frozen picture of a monitor and the strip's place on the primary depend on: the monitor
// in device pixels, and Qt's logical pixels over it. A change of scale at the same mode
// (1920x1080 at scale 1, then at 2) leaves the device rectangle as it was and halves the
// logical one.
struct MonitorLayout {
  QRect device;
  QRect logical;
  qreal devicePixelRatio = 1.0;
  friend bool operator==(const MonitorLayout&, const MonitorLayout&) = default;
};

MonitorLayout primaryScreenLayout();
MonitorLayout screenLayout(const QScreen* screen);

}  // namespace tess
