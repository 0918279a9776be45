#include "FakeScreenSource.h"

namespace tess {

void FakeScreenSource::grab(QScreen* monitor, Raster& out) {
  ++grabs_;
  lastMonitor_ = monitor;
  if (onGrab) onGrab();
  if (failing_) throw ScreenError("The screen could not be read (test failure).");
  out = picture_;
}

}  // namespace tess
