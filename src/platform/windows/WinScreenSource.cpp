#include "platform/windows/WinScreenSource.h"

#include "platform/PrimaryScreen.h"
#include "platform/windows/GdiRead.h"

namespace tess {

void WinScreenSource::grab(QScreen* monitor, Raster& out) {
  const QRect area = screenDeviceRect(monitor);
  if (area.isEmpty()) throw ScreenError("There is no screen to capture.");
  readDesktop(area.x(), area.y(), area.width(), area.height(), out);
}

}  // namespace tess
