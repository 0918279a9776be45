#pragma once
// Everything done with SHAPE, on Qt's connection (after what Qt has drawn, in order with
// it). Two different uses, named apart:
//
//  - takeFramesOff / putFramesBack: for a capture, the outermost window of each of our
//    windows (the window manager's frame) gets an empty bounding shape: the server shows
//    and exposes what is under it at once, as if it were unmapped, while the window manager
//    sees nothing happen. The frame's own shape is saved and given back as it was.
//  - blank / unblank: one window of ours made invisible and click-through (empty bounding
//    and input shapes) for as long as the caller wants, and whole again after; the frame
//    around it is not touched. The dock's strut keeper is blank for all its life.

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/x11/Box.h"

struct xcb_connection_t;

namespace tess::x11 {

class FrameShaper {
 public:
  // `enabled` false: the caller does without SHAPE (available() is false).
  explicit FrameShaper(xcb_connection_t* qt, bool enabled = true);
  ~FrameShaper();
  FrameShaper(const FrameShaper&) = delete;
  FrameShaper& operator=(const FrameShaper&) = delete;

  // The server has SHAPE (and it was not switched off).
  bool available() const { return available_; }

  // Takes the frames of these windows (visible, all of them) off the screen, or changes
  // nothing and returns false: a window not shown, or one that went meanwhile.
  bool takeFramesOff(const std::vector<QWindow*>& windows, std::uint32_t root);
  // Gives the frames their shapes back. A frame whose window was hidden meanwhile (the
  // strip, given up for the overlay) would show its own background until the window
  // manager unmaps it: its shape comes back once it has (looked at again shortly, at most
  // kFrameBound later).
  void putFramesBack();
  // Gives back the shapes still held for frames about to be unmapped: at once if `now`,
  // else those unmapped or past their time.
  void restoreLeftFrames(bool now);
  // Where the frames now off the screen are (empty when none is).
  std::vector<Box> framesOffBoxes() const;

  // Our own window `window` shows nothing and takes no clicks; unblank() makes it whole.
  void blank(std::uint32_t window);
  void unblank(std::uint32_t window);

  // The window manager unmaps its frame of our window a moment after we unmap the window;
  // only a stuck window manager makes us wait this long.
  static constexpr std::chrono::milliseconds kFrameBound{250};

 private:
  struct Frame;
  void restoreShape(const Frame& f);

  xcb_connection_t* qt_;
  bool available_ = false;
  std::vector<Frame> off_;      // frames off the screen now
  std::vector<Frame> leaving_;  // to restore once the window manager unmaps them
  QObject timers_;              // the context of the looks again, dropped with us
};

}  // namespace tess::x11
