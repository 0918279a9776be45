#include "X11Dock.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace tess {

std::unique_ptr<X11Dock> X11Dock::create() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  return std::unique_ptr<X11Dock>(new X11Dock(x11->connection()));
}

std::uint32_t X11Dock::atom(const char* name) {
  auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn_, cookie, nullptr);
  const std::uint32_t a = reply ? reply->atom : 0;
  std::free(reply);
  return a;
}

void X11Dock::dock(QWidget* window, int height) {
  window_ = static_cast<std::uint32_t>(window->winId());
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
  const QRect g = screen ? screen->geometry() : QRect(0, 0, 1, 1);
  const auto left = static_cast<std::uint32_t>(qRound(g.x() * dpr));
  const auto right = static_cast<std::uint32_t>(qRound((g.x() + g.width()) * dpr) - 1);
  const auto top = static_cast<std::uint32_t>(qRound(g.y() * dpr) + height);
  // left, right, top, bottom; then the start and end of each strut along its edge.
  const std::uint32_t partial[12] = {0, 0, top, 0, 0, 0, 0, 0, left, right, 0, 0};
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, partial);
  xcb_flush(conn_);
  docked_ = true;
}

void X11Dock::undock() {
  if (!window_) return;
  xcb_delete_property(conn_, window_, atom("_NET_WM_STRUT_PARTIAL"));
  xcb_delete_property(conn_, window_, atom("_NET_WM_STRUT"));
  xcb_flush(conn_);
  docked_ = false;
}

}  // namespace tess
