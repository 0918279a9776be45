#pragma once
// Reading the primary screen's pixels.

#include <memory>
#include <stdexcept>

#include "Raster.h"

namespace tess {

class ScreenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Fills `out` with the primary screen at its size in device pixels, one captured pixel
  // per screen pixel. Throws ScreenError when the screen cannot be read.
  virtual void grab(Raster& out) = 0;
  // Throws ScreenError, saying why, when this desktop does not let the screen be read at
  // all; checked before the window gets out of the way, so nothing changes then.
  virtual void checkReadable() const {}
};

// Qt's portable reader (QScreen::grabWindow).
class QtScreenSource : public ScreenSource {
 public:
  void grab(Raster& out) override;
  void checkReadable() const override;
};

}  // namespace tess
