#include "platform/x11/WmSync.h"

#include <poll.h>
#include <xcb/xcb.h>


#include "platform/x11/X11Connection.h"

namespace tess::x11 {

WmSync::WmSync(Connection& conn) : conn_(conn) {}

WmSync::~WmSync() {
  if (probe_) {
    xcb_destroy_window(conn_.get(), probe_);
    xcb_flush(conn_.get());
  }
}

bool WmSync::available() const {
  return managerSupports(conn_.get(), conn_.root(), conn_.atoms(), "_NET_REQUEST_FRAME_EXTENTS");
}

bool WmSync::sync(std::chrono::milliseconds bound) {
  xcb_connection_t* c = conn_.get();
  const auto atoms = conn_.atoms().get({"_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
  if (!atoms[0] || !atoms[1]) return false;
  if (!probe_) {
    probe_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe_, conn_.root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  }
  // Gone first, so that the answer is a new value whatever was there.
  xcb_delete_property(c, probe_, atoms[1]);
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = probe_;
  ev.type = atoms[0];
  xcb_send_event(c, 0, conn_.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
  const auto end = std::chrono::steady_clock::now() + bound;
  const int fd = xcb_get_file_descriptor(c);
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      Reply<xcb_generic_event_t> event(e);
      if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
      if (p->window == probe_ && p->atom == atoms[1] && p->state == XCB_PROPERTY_NEW_VALUE)
        return true;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(c)) return false;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

}  // namespace tess::x11
