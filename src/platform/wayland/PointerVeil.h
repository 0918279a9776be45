#pragma once
// Keeps the pointer out of a screenshot that a reader cannot ask to leave it out: KDE's
// screenshot portal (5.27) always draws it in. For the read, the monitor is covered by a
// surface of ours that shows nothing (fully transparent, on the overlay layer) and over
// which the pointer has no image; a compositor draws no pointer that has none.
//
// A reader that wraps another: the veil goes up before each read and down after it.

#include <memory>

#include "platform/ScreenSource.h"

namespace tess {

struct WaylandLayerShell;

class PointerVeil : public ScreenSource {
 public:
  // `inner` itself where the application does not run on Wayland or the compositor has no
  // layer shell (nothing to cover the monitor with).
  static std::unique_ptr<ScreenSource> around(std::unique_ptr<ScreenSource> inner);
  ~PointerVeil() override;

  void grab(QScreen* monitor, Raster& out) override;
  void checkReadable() const override { inner_->checkReadable(); }
  ScreenSource& inner() { return *inner_; }

 private:
  PointerVeil() = default;
  std::unique_ptr<ScreenSource> inner_;
  std::unique_ptr<WaylandLayerShell> shell_;
};

}  // namespace tess
