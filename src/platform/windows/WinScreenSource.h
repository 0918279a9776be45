#pragma once
// Reads a monitor through GDI (GdiRead.h): its rectangle of the desktop, which Qt gives in
// device pixels, Qt making the process DPI aware.

#include "platform/ScreenSource.h"

namespace tess {

class WinScreenSource : public ScreenSource {
 public:
  void grab(QScreen* monitor, Raster& out) override;
};

}  // namespace tess
