#pragma once
// Reading a monitor's pixels.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Raster.h"

class QScreen;
class QWindow;

namespace tess {

class ScreenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Fills `out` with `monitor` (one of the application's screens) at its size in device
  // pixels, one captured pixel per screen pixel. Throws ScreenError when it cannot be read.
  virtual void grab(QScreen* monitor, Raster& out) = 0;
  // The primary monitor.
  void grabPrimary(Raster& out);
  // Throws ScreenError, saying why, when this desktop does not let the screen be read at
  // all; checked before the window gets out of the way, so nothing changes then.
  virtual void checkReadable() const {}
  // Called before our windows leave the screen for the next grab (hidden or concealed): a
  // reader that waits for the screen to repaint starts watching it here, as a compositor may
  // repaint at once.
  virtual void aboutToUncover() {}
  // Takes these windows of ours off the screen for the next grab while they stay mapped,
  // so the window manager neither unmanages nor manages them anew: the picture under them
  // is read, and they come back at reveal(). What is drawn into them meanwhile is not kept
  // on the screen; the window system has it sent again as they come back (X11: an Expose).
  // False where the desktop offers no such means (then nothing changed, and the caller
  // hides the windows instead).
  virtual bool conceal(const std::vector<QWindow*>& windows) {
    (void)windows;
    return false;
  }
  // Puts back what conceal() took off the screen. Safe to call when nothing is concealed.
  virtual void reveal() {}
  // Whether conceal() would take windows off the screen now (the desktop can change: a
  // compositor may start), without changing anything.
  virtual bool canConceal() const { return false; }
};

// A desktop whose screen this build cannot read: says why instead of reading.
class UnreadableSource : public ScreenSource {
 public:
  explicit UnreadableSource(std::string why) : why_(std::move(why)) {}
  void grab(QScreen*, Raster&) override { checkReadable(); }
  void checkReadable() const override { throw ScreenError(why_); }

 private:
  std::string why_;
};

// Qt's portable reader (QScreen::grabWindow).
class QtScreenSource : public ScreenSource {
 public:
  void grab(QScreen* monitor, Raster& out) override;
  void checkReadable() const override;
};

}  // namespace tess
