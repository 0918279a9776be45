#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstring>

namespace tess::x11 {

xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

bool envOn(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

void roundTrip(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool madeBy(xcb_connection_t* c, std::uint32_t window) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

Box boxOf(const xcb_get_geometry_reply_t& g) {
  const int border = 2 * g.border_width;
  return {g.x, g.y, g.x + g.width + border, g.y + g.height + border};
}

std::vector<std::uint32_t> rootChildren(xcb_connection_t* c, std::uint32_t root,
                                        const std::vector<std::uint32_t>& windows) {
  std::vector<xcb_window_t> wins = windows;
  std::vector<bool> done(wins.size(), false);
  for (int step = 0; step < 8; ++step) {
    std::vector<xcb_query_tree_cookie_t> cookies(wins.size());
    for (std::size_t i = 0; i < wins.size(); ++i)
      if (!done[i]) cookies[i] = xcb_query_tree(c, wins[i]);
    bool more = false;
    for (std::size_t i = 0; i < wins.size(); ++i) {
      if (done[i]) continue;
      Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookies[i], nullptr));
      if (!r) {
        done[i] = wins[i] == windows[i];
        wins[i] = done[i] ? 0 : windows[i];
        more = more || !done[i];
      } else if (r->parent == root || r->parent == XCB_NONE) {
        done[i] = true;
      } else {
        wins[i] = r->parent;
        more = true;
      }
    }
    if (!more) break;
  }
  return wins;
}

std::vector<std::uint32_t> stillMapped(xcb_connection_t* c,
                                       const std::vector<std::uint32_t>& windows) {
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t w : windows) cookies.push_back(xcb_get_window_attributes(c, w));
  std::vector<std::uint32_t> mapped;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(c, cookies[i], nullptr));
    if (r && r->map_state != XCB_MAP_STATE_UNMAPPED) mapped.push_back(windows[i]);
  }
  return mapped;
}

std::vector<std::uint32_t> values32(const xcb_get_property_reply_t* r) {
  std::vector<std::uint32_t> v;
  if (r && r->format == 32) {
    const auto* d = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    v.assign(d, d + xcb_get_property_value_length(r) / 4);
  }
  return v;
}

bool managerSupports(xcb_connection_t* c, std::uint32_t root, Atoms& atoms, const char* name) {
  const auto a = atoms.get({"_NET_SUPPORTED", name});
  if (!a[0] || !a[1]) return false;
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, a[0], XCB_ATOM_ATOM, 0, 4096), nullptr));
  const std::vector<std::uint32_t> supported = values32(r.get());
  return std::find(supported.begin(), supported.end(), a[1]) != supported.end();
}

std::uint32_t Atoms::get(const char* name) {
  if (const auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  const std::uint32_t a = reply ? reply->atom : 0;
  if (a) atoms_.emplace(name, a);
  return a;
}

std::vector<std::uint32_t> Atoms::get(std::initializer_list<const char*> names) {
  std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> asked;
  for (const char* name : names)
    if (!atoms_.contains(name))
      asked.emplace_back(name,
                         xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name));
  for (const auto& [name, cookie] : asked) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookie, nullptr));
    if (reply && reply->atom) atoms_.emplace(name, reply->atom);
  }
  std::vector<std::uint32_t> out;
  for (const char* name : names) {
    const auto it = atoms_.find(name);
    out.push_back(it != atoms_.end() ? it->second : 0);
  }
  return out;
}

std::unique_ptr<Connection> Connection::open() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return nullptr;
  }
  std::unique_ptr<Connection> conn(new Connection(c));
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  conn->screen_ = it.data;
  conn->root_ = it.data->root;
  conn->rootDepth_ = it.data->root_depth;
  conn->screenNumber_ = screenNumber;
  return conn;
}

Connection::~Connection() { xcb_disconnect(conn_); }

}  // namespace tess::x11
