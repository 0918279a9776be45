#pragma once
// Reads the primary output on a wlroots compositor (sway and its kin) through
// wlr-screencopy: the compositor copies the output, in device pixels, into a shared-memory
// buffer of ours. GNOME and KDE do not offer screencopy; there checkReadable() says so.
//
// It talks over Qt's wl_display on an event queue of its own, so the frame's events never
// reach Qt's queue and Qt's events are not dispatched from inside a grab. The wl_output is
// the one Qt made for its primary QScreen. Qt's wl_output tells us nothing of the output's
// transform (a monitor turned to portrait, or mirrored), and screencopy gives the buffer in
// the monitor's own orientation: so the reader binds every wl_output itself, knows the
// primary's by its name, and turns the picture upright.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScreenSource.h"

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_shm_pool;
struct wl_buffer;
struct wl_output;
struct zwlr_screencopy_manager_v1;

namespace tess {

class WaylandScreenSource : public ScreenSource {
 public:
  // Null when the application does not run on Qt's wayland platform.
  static std::unique_ptr<WaylandScreenSource> create();
  ~WaylandScreenSource() override;
  WaylandScreenSource(const WaylandScreenSource&) = delete;
  WaylandScreenSource& operator=(const WaylandScreenSource&) = delete;

  // Copies the monitor's output.
  void grab(QScreen* monitor, Raster& out) override;
  void checkReadable() const override;
  // Whether the compositor offers wlr-screencopy; where not, the portal is the way left.
  bool offersScreencopy() const { return globals_.screencopy != nullptr; }

  // An output as our own binding of it says (wl_output's events).
  struct Output {
    wl_output* output = nullptr;
    std::uint32_t globalName = 0;
    std::string name;   // version 4: "HEADLESS-1", "DP-2"
    int transform = 0;  // wl_output.transform
  };
  // Globals seen in the registry; the registry listener fills these.
  struct Globals {
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    std::uint32_t screencopyVersion = 0;
    std::vector<std::unique_ptr<Output>> outputs;  // as they come and go
  };

 private:
  WaylandScreenSource() = default;
  void releaseBuffer();
  // Makes a buffer of this layout unless the one kept from the last grab has it.
  void ensureBuffer(std::uint32_t format, int width, int height, int stride);
  // The transform of the output Qt's primary screen is on: Normal when it cannot be told.
  int transformOf(const QScreen* monitor) const;

  wl_display* display_ = nullptr;  // Qt's
  wl_event_queue* queue_ = nullptr;
  void* displayWrapper_ = nullptr;  // Qt's display, with our queue
  wl_registry* registry_ = nullptr;
  Globals globals_;

  // Kept between grabs of an unchanged output.
  int fd_ = -1;
  void* map_ = nullptr;
  std::size_t mapSize_ = 0;
  wl_shm_pool* pool_ = nullptr;
  wl_buffer* buffer_ = nullptr;
  std::uint32_t bufFormat_ = 0;
  int bufWidth_ = 0;
  int bufHeight_ = 0;
  int bufStride_ = 0;
};

}  // namespace tess
