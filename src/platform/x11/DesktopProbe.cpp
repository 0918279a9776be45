#include "platform/x11/DesktopProbe.h"

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace tess::x11 {

bool DesktopProbe::compositorRunning() {
  xcb_connection_t* c = conn_.get();
  const std::string name = "_NET_WM_CM_S" + std::to_string(conn_.screenNumber());
  const std::uint32_t cm = conn_.atoms().get(name.c_str());
  if (!cm) return false;
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm), nullptr));
  return owner && owner->owner != XCB_NONE;
}

bool DesktopProbe::managerWithdrawsCovered() {
  xcb_connection_t* c = conn_.get();
  const std::vector<std::uint32_t> atoms = conn_.atoms().get(
      {"_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP", "WM_STATE"});
  const std::uint32_t clientList = atoms[0], currentDesktop = atoms[1], wmDesktop = atoms[2],
                      wmState = atoms[3];
  const xcb_window_t root = conn_.root();
  const auto listCookie = xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096);
  const auto deskCookie = xcb_get_property(c, 0, root, currentDesktop, XCB_ATOM_CARDINAL, 0, 1);
  Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(c, listCookie, nullptr));
  Reply<xcb_get_property_reply_t> desk(xcb_get_property_reply(c, deskCookie, nullptr));
  const std::vector<std::uint32_t> clients = values32(list.get());
  const std::vector<std::uint32_t> current = values32(desk.get());
  struct Ask {
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_property_cookie_t state, desktop;
  };
  std::vector<Ask> asks;
  for (std::uint32_t w : clients)
    asks.push_back({xcb_get_window_attributes(c, w),
                    xcb_get_property(c, 0, w, wmState, wmState, 0, 1),
                    xcb_get_property(c, 0, w, wmDesktop, XCB_ATOM_CARDINAL, 0, 1)});
  bool hidden = false;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, asks[i].attrs, nullptr));
    Reply<xcb_get_property_reply_t> st(xcb_get_property_reply(c, asks[i].state, nullptr));
    Reply<xcb_get_property_reply_t> dk(xcb_get_property_reply(c, asks[i].desktop, nullptr));
    if (!a || madeBy(qt_, clients[i]) || a->map_state == XCB_MAP_STATE_VIEWABLE) continue;
    const std::vector<std::uint32_t> state = values32(st.get());
    const std::vector<std::uint32_t> on = values32(dk.get());
    constexpr std::uint32_t kIconicState = 3, kAllDesktops = 0xFFFFFFFF;
    const bool minimised = !state.empty() && state[0] == kIconicState;
    const bool here = on.empty() || current.empty() || on[0] == current[0] || on[0] == kAllDesktops;
    hidden = hidden || (!minimised && here);
  }
  return hidden;
}

}  // namespace tess::x11
