#pragma once
// Waits until the screen shows what is under our hidden windows, so that a capture taken
// from the overlay shows the desktop and not the previous frozen picture.
//
// Three steps, each cheap when there is nothing to wait for:
//  1. a round trip on Qt's connection: the server has processed the unmap Qt sent, and has
//     painted the root background where we were;
//  2. the window manager's frames of our hidden windows are unmapped (it does that when it
//     sees our unmap; until then a frame still shows the old overlay);
//  3. if another client's window lies where our hidden windows were (or the frames taken
//     off the screen), it got an Expose event and repaints: watch the root with DAMAGE
//     until it is quiet there (RepaintQuiet.h). With no window under ours (the full-screen
//     overlay over a desktop background) this step costs nothing.

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/x11/Box.h"
#include "platform/x11/HideWatcher.h"

struct xcb_connection_t;

namespace tess::x11 {

class Connection;
class DesktopProbe;

class RepaintWait {
 public:
  // `conn` is ours (the DAMAGE events come there), `qt` is Qt's.
  RepaintWait(Connection& conn, xcb_connection_t* qt, DesktopProbe& desktop);

  RepaintWait(const RepaintWait&) = delete;
  RepaintWait& operator=(const RepaintWait&) = delete;
  ~RepaintWait();

  // Starts watching the screen's drawings, before our windows leave it: a compositor may
  // repaint at once, before settle() is called, and that repaint is the one to see.
  void watch();

  // Waits as above for the windows hidden since the last call and for `framesOff`, the
  // frames taken off the screen for this read.
  void settle(const std::vector<Box>& framesOff);

  // How the last settle() went, for tests and benchmarks.
  struct Report {
    bool waitedForFrames = false;
    bool waitedForRepaints = false;
    bool concealed = false;              // our windows stayed mapped, taken off the screen
    std::chrono::nanoseconds settle{0};  // the whole wait
  };
  const Report& lastReport() const { return report_; }

 private:
  void waitForFrames(const std::vector<std::uint32_t>& ours, const std::vector<bool>& hidden,
                     const std::vector<std::uint32_t>& tops);
  bool othersExposed(const std::vector<std::uint32_t>& tops, const std::vector<Box>& watched);
  void waitForQuiet(bool composited, const std::vector<Box>& watched);
  void stopWatching();

  Connection& conn_;
  xcb_connection_t* qt_;
  DesktopProbe& desktop_;
  std::uint8_t damageEvent_ = 0;  // 0: no DAMAGE extension
  std::uint32_t damage_ = 0;      // the damage object on the root while watching, else 0
  std::uint16_t created_ = 0;     // the sequence number of the request that made it
  HideWatcher hides_;
  Report report_;
};

}  // namespace tess::x11
