#include "FakeScreenSource.h"

namespace tess {

void FakeScreenSource::grab(Raster& out) {
  ++grabs_;
  if (onGrab) onGrab();
  if (failing_) throw ScreenError("The screen could not be read (test failure).");
  out = picture_;
}

}  // namespace tess
