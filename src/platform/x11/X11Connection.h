#pragma once
// What every X11 unit here shares: replies and errors owned (XCB hands out malloc'd
// structs the caller frees), atoms interned once per connection, a connection of our own
// to Qt's display, and the few window questions asked on either connection.
//
// No XCB header here: X11Dock.h, which Qt-side code includes, stays free of them.

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/x11/Box.h"

struct xcb_connection_t;
struct xcb_get_geometry_reply_t;
struct xcb_get_property_reply_t;
struct xcb_screen_t;

namespace tess::x11 {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
// A reply (or an error) from XCB, freed when it goes out of scope.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's connection to the X server; null when the application does not run on X11.
xcb_connection_t* qtConnection();
// Whether an environment switch is set to anything but empty or "0".
bool envOn(const char* name);
// Returns once the server has processed everything sent before on `c`.
void roundTrip(xcb_connection_t* c);
// Whether a window was made by the client of this connection: X gives each client a range
// of ids (its resource base under the resource mask).
bool madeBy(xcb_connection_t* c, std::uint32_t window);
// A window's box on its parent, its border included.
Box boxOf(const xcb_get_geometry_reply_t& g);

// The child of the root that holds each window: the window manager's frame, or the window
// itself when nobody reparented it; 0 when the window is gone. A frame destroyed while we
// walk up (the window manager letting go of a hidden window) sends the walk back to the
// window, which is then a child of the root again.
std::vector<std::uint32_t> rootChildren(xcb_connection_t* c, std::uint32_t root,
                                        const std::vector<std::uint32_t>& windows);
// Those of `windows` that are still mapped.
std::vector<std::uint32_t> stillMapped(xcb_connection_t* c,
                                       const std::vector<std::uint32_t>& windows);
// A 32-bit property's values (CARDINAL, WINDOW, ATOM); empty when the reply is null or of
// another format.
std::vector<std::uint32_t> values32(const xcb_get_property_reply_t* r);

// Atoms interned once on one connection, each a round trip the first time only (a capture
// switches the window's kind twice, and every lookup would be one). An atom the server
// does not give is asked for again next time.
class Atoms {
 public:
  explicit Atoms(xcb_connection_t* c) : conn_(c) {}
  std::uint32_t get(const char* name);
  // Several at once, those not known yet with one round trip for all; 0 for any the server
  // did not give.
  std::vector<std::uint32_t> get(std::initializer_list<const char*> names);

 private:
  xcb_connection_t* conn_;
  std::unordered_map<std::string, std::uint32_t> atoms_;
};

// Whether the window manager lists a hint among those it supports (_NET_SUPPORTED on the
// root): a round trip each time, as a manager started or replaced meanwhile lists others.
bool managerSupports(xcb_connection_t* c, std::uint32_t root, Atoms& atoms, const char* name);

// A connection of our own to the display Qt uses (named by DISPLAY), and the screen Qt
// runs on there: the events the capture waits for must not end up in Qt's queue.
class Connection {
 public:
  // Null when no connection can be made, or its screen is not there.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* get() const { return conn_; }
  std::uint32_t root() const { return root_; }
  int rootDepth() const { return rootDepth_; }
  int screenNumber() const { return screenNumber_; }
  const xcb_screen_t& screen() const { return *screen_; }
  Atoms& atoms() { return atoms_; }

 private:
  explicit Connection(xcb_connection_t* c) : conn_(c), atoms_(c) {}
  xcb_connection_t* conn_;
  Atoms atoms_;
  const xcb_screen_t* screen_ = nullptr;  // in the connection's setup
  std::uint32_t root_ = 0;
  int rootDepth_ = 0;
  int screenNumber_ = 0;
};

}  // namespace tess::x11
