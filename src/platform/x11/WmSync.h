#pragma once
// A round trip through the window manager: a request it answers only once it has handled
// every event that came before it. The X server delivers the events of one client's
// requests in the order the requests came, and the manager handles its events in order, so
// when its answer is here it has seen every change we made before on the same connection
// (a window's opacity, its unmap).
//
// The request is _NET_REQUEST_FRAME_EXTENTS (EWMH) for a window of ours that the manager
// does not manage (never mapped); the manager answers by setting _NET_FRAME_EXTENTS on it.

#include <chrono>
#include <cstdint>

namespace tess::x11 {

class Connection;

class WmSync {
 public:
  // On our own connection: its events are ours to read.
  explicit WmSync(Connection& conn);
  ~WmSync();
  WmSync(const WmSync&) = delete;
  WmSync& operator=(const WmSync&) = delete;

  // Whether the window manager says it answers the request (_NET_SUPPORTED).
  bool available() const;
  // Sends the request and waits for the answer, at most `bound`; false when none came.
  bool sync(std::chrono::milliseconds bound);

 private:
  Connection& conn_;
  std::uint32_t probe_ = 0;  // the unmanaged window the manager answers on
};

}  // namespace tess::x11
