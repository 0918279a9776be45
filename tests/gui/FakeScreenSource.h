#pragma once
// A screen reader for tests: returns a fixed picture, counts reads, can be made to fail.

#include <functional>

#include "platform/ScreenSource.h"

namespace tess {

class FakeScreenSource : public ScreenSource {
 public:
  explicit FakeScreenSource(Raster picture = Raster(64, 48, rgb(255, 255, 255)))
      : picture_(std::move(picture)) {}
  void grab(Raster& out) override;

  Raster& picture() { return picture_; }
  int grabs() const { return grabs_; }
  void setFailing(bool fail) { failing_ = fail; }
  // Called on each read before the copy (to check what the window looked like then).
  std::function<void()> onGrab;

 private:
  Raster picture_;
  int grabs_ = 0;
  bool failing_ = false;
};

}  // namespace tess
