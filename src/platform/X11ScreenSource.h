#pragma once
// Reads the root window straight from the X server: one request, the pixels as they are.

#include <memory>

#include "ScreenSource.h"

struct xcb_connection_t;

namespace tess {

class X11ScreenSource : public ScreenSource {
 public:
  // Null when the application does not run on X11.
  static std::unique_ptr<X11ScreenSource> create();
  void grab(Raster& out) override;

 private:
  explicit X11ScreenSource(xcb_connection_t* c) : conn_(c) {}
  xcb_connection_t* conn_;
};

}  // namespace tess
