#pragma once
// Reads the root window straight from the X server, in bands of rows with two requests in
// flight: through a small shared-memory segment where the server offers one (MIT-SHM),
// with plain GetImage requests otherwise (a remote display, or a server that refuses the
// segment; the refusal is remembered). The pixels are converted from the root visual's
// layout (depth 24, 30 or 16; see PixelLayout.h); Qt's grabber reads any other.
//
// Before reading it makes sure our own hidden windows are off the screen and that the
// windows they uncovered have repainted, so a capture taken from the overlay shows the
// desktop and not the previous frozen picture.
//
// TESSARON_X11_NO_SHM=1 (read once, when the reader is created) forces the plain path; it
// is a diagnostic switch for comparing the two paths.

#include <QPointer>
#include <QWindow>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PixelLayout.h"
#include "platform/ScreenSource.h"

struct xcb_connection_t;
struct xcb_rectangle_t;

namespace tess {

class X11ScreenSource : public ScreenSource {
 public:
  // Null when the application does not run on X11.
  static std::unique_ptr<X11ScreenSource> create();
  ~X11ScreenSource() override;
  X11ScreenSource(const X11ScreenSource&) = delete;
  X11ScreenSource& operator=(const X11ScreenSource&) = delete;

  void grab(Raster& out) override;
  // Each window's outermost window (the window manager's frame) gets an empty shape: the
  // server shows and exposes what is under it at once, as if it were unmapped, while the
  // window manager sees nothing happen; reveal() gives the frame its shape back. Not where
  // a compositing manager runs: it would repaint the screen without the window at a moment
  // of its own choosing; the windows are hidden there, and the wait covers the compositor.
  // TESSARON_X11_NO_CONCEAL=1 (read when the reader is created) turns this off.
  bool conceal(const std::vector<QWindow*>& windows) override;
  void reveal() override;

  // How the last grab went, for tests and benchmarks.
  struct Report {
    bool sharedMemory = false;  // the pixels came through the shared segment
    bool waitedForFrames = false;
    bool waitedForRepaints = false;
    bool concealed = false;              // our windows stayed mapped, taken off the screen
    std::chrono::nanoseconds settle{0};  // from the start of grab until the read begins
    std::chrono::nanoseconds read{0};    // the request and the copy into the raster
  };
  const Report& lastReport() const { return report_; }
  // False once the server has refused shared memory (or it was switched off).
  bool sharedMemoryAvailable() const { return !shmRefused_; }
  // Address of the shared segment, to check that it is kept between captures.
  const void* sharedSegment() const { return shmAddr_; }

  // Reads the rectangle without waiting for anything: the benchmarks time the read alone.
  void read(int x, int y, int w, int h, Raster& out);
  // Rows per request; 0 reads the whole rectangle with one request (benchmarks compare).
  void setBandRows(int rows) { bandRows_ = rows; }

 private:
  X11ScreenSource(xcb_connection_t* qt, xcb_connection_t* own);
  void settle();
  bool compositorRunning();
  bool windowsHiddenByManager();
  bool readShared(int x, int y, int w, int h, Raster& out);
  void readPlain(int x, int y, int w, int h, Raster& out);
  bool ensureSegment(std::size_t bytes);
  void dropSegment();
  void refuseSharedMemory();

  xcb_connection_t* qt_;    // Qt's connection: only to know the server has seen our unmap
  xcb_connection_t* conn_;  // ours: its events (damage, frames unmapping) are ours to read
  std::uint32_t root_ = 0;
  int rootDepth_ = 0;
  PixelConverter pixels_{PixelLayout{}};  // from the root's pixel format to ours
  bool shmRefused_ = false;
  std::uint32_t shmSeg_ = 0;
  void* shmAddr_ = nullptr;
  std::size_t shmSize_ = 0;
  std::uint8_t damageEvent_ = 0;  // 0: no DAMAGE extension
  bool shape_ = false;            // the server has SHAPE
  // Windows conceal() took off the screen: where they are (left, top, right, bottom) and
  // the shape to give back.
  struct Concealed {
    std::uint32_t window = 0;  // the outermost window
    std::uint32_t ours = 0;
    QPointer<QWindow> client;
    std::chrono::steady_clock::time_point giveUpAt;  // restored then even if still mapped
    std::array<int, 4> box{};
    bool shaped = false;  // false: no shape of its own (the whole window)
    std::uint8_t ordering = 0;
    std::vector<xcb_rectangle_t> rectangles;
  };
  std::vector<Concealed> concealed_;
  std::vector<Concealed> hiddenFrames_;  // to restore once the window manager unmaps them
  void restoreShape(const Concealed& c);
  // Restores those of hiddenFrames_ the window manager has unmapped (all, if `now`), and
  // looks again shortly for the rest.
  void restoreHiddenFrames(bool now);
  int screenNumber_ = 0;
  std::uint32_t cmAtom_ = 0;  // _NET_WM_CM_Sn of our screen
  std::uint32_t clientListAtom_ = 0, currentDesktopAtom_ = 0, wmDesktopAtom_ = 0, wmStateAtom_ = 0;
  int bandRows_ = 128;
  Report report_;
  class HideWatcher;
  std::unique_ptr<HideWatcher> hides_;
};

}  // namespace tess
