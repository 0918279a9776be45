#pragma once
// Facts about the desktop the capture depends on, asked of the server when needed (each a
// few round trips; a compositor or a window manager may come and go while we run).

#include <cstdint>

struct xcb_connection_t;

namespace tess::x11 {

class Connection;

class DesktopProbe {
 public:
  // `conn` is ours, to ask on; `qt` tells our own windows from the others.
  DesktopProbe(Connection& conn, xcb_connection_t* qt) : conn_(conn), qt_(qt) {}

  // A compositing manager runs: it owns the _NET_WM_CM_Sn selection of our screen.
  bool compositorRunning();
  // The window manager keeps windows of the current desktop off the screen without
  // minimising them (i3 unmaps what a full-screen window hides, and marks it withdrawn
  // while keeping it in the client list): taken off the screen, our full-screen window
  // would uncover the desktop's background there, not those windows.
  bool managerWithdrawsCovered();

 private:
  Connection& conn_;
  xcb_connection_t* qt_;
};

}  // namespace tess::x11
