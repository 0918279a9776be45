#include "platform/Pointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#ifdef TESS_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/PrimaryScreen.h"

namespace tess {

std::optional<QPoint> pointerOnDesktop() {
#ifdef TESS_HAVE_XCB
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  xcb_query_pointer_reply_t* r =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
  if (!r) return std::nullopt;
  const QPoint p(r->root_x, r->root_y);
  std::free(r);
  return p;
#else
  return std::nullopt;
#endif
}

QScreen* monitorUnderPointer() {
  if (const std::optional<QPoint> at = pointerOnDesktop())
    for (QScreen* s : QGuiApplication::screens())
      if (screenDeviceRect(s).contains(*at)) return s;
  if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return s;
  return QGuiApplication::primaryScreen();
}

}  // namespace tess
