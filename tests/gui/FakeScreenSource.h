#pragma once
// A screen reader for tests: returns a fixed picture, counts reads, can be made to fail.

#include <functional>

#include "platform/ScreenSource.h"

namespace tess {

class FakeScreenSource : public ScreenSource {
 public:
  explicit FakeScreenSource(Raster picture = Raster(64, 48, rgb(255, 255, 255)))
      : picture_(std::move(picture)) {}
  void grab(QScreen* monitor, Raster& out) override;

  // The monitor of the last read.
  QScreen* lastMonitor() const { return lastMonitor_; }

  Raster& picture() { return picture_; }
  int grabs() const { return grabs_; }
  void setFailing(bool fail) { failing_ = fail; }
  // Called on each read before the copy (to check what the window looked like then).
  std::function<void()> onGrab;

 private:
  Raster picture_;
  int grabs_ = 0;
  QScreen* lastMonitor_ = nullptr;
  bool failing_ = false;
};

}  // namespace tess
