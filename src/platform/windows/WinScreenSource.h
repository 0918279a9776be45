#pragma once
// Reads a monitor through GDI: the screen's device context copied into a 32-bit
// DIB section, whose bytes are already in our pixel order (blue first in memory).

#include "platform/ScreenSource.h"

namespace tess {

class WinScreenSource : public ScreenSource {
 public:
  void grab(QScreen* monitor, Raster& out) override;
};

}  // namespace tess
