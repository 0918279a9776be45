#pragma once
// Dispatching an event queue of our own over Qt's wl_display until a condition holds. Reads
// the socket with prepare_read, as Qt's own reader does, so that neither steals the other's
// events.

#include <poll.h>
#include <wayland-client.h>

#include <chrono>

namespace tess {

enum class Dispatched {
  Done,    // the condition holds
  Quiet,   // the compositor said nothing more before the time was up
  Broken,  // the connection failed
};

template <class Done>
Dispatched dispatchQueueUntil(wl_display* display, wl_event_queue* queue, Done done,
                              int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    while (wl_display_prepare_read_queue(display, queue) != 0)
      if (wl_display_dispatch_queue_pending(display, queue) < 0) return Dispatched::Broken;
    if (done()) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    const int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (n > 0) {
      if (wl_display_read_events(display) < 0) return Dispatched::Broken;
    } else {
      wl_display_cancel_read(display);
      if (n == 0) return Dispatched::Quiet;  // (a signal: read again)
    }
    if (wl_display_dispatch_queue_pending(display, queue) < 0) return Dispatched::Broken;
  }
  return Dispatched::Done;
}

}  // namespace tess
