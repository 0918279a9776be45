#include "X11Dock.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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
  window->winId();  // make sure the native window exists
  if (widget_ != window) {
    widget_ = window;
    // Qt may replace the window behind the widget (a change of flags); the struts must
    // follow it, so we watch the widget and whichever window it has.
    window->installEventFilter(this);
  }
  if (QWindow* w = window->windowHandle()) w->installEventFilter(this);
  height_ = height;
  docked_ = true;
  apply();
}

bool X11Dock::eventFilter(QObject* watched, QEvent* event) {
  if (!docked_ || !widget_) return false;
  if (watched == widget_) {
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
      if (QWindow* w = widget_->windowHandle()) w->installEventFilter(this);
      apply();
    }
    return false;
  }
  if (watched != widget_->windowHandle()) return false;
  // The xcb plugin re-creates its window when the stay-on-top hint changes, without
  // telling anyone; the first expose of the new window is where we notice.
  if ((event->type() == QEvent::PlatformSurface &&
       static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
           QPlatformSurfaceEvent::SurfaceCreated) ||
      (event->type() == QEvent::Expose && widget_->windowHandle()->handle() &&
       static_cast<std::uint32_t>(widget_->windowHandle()->winId()) != window_))
    apply();
  return false;
}

void X11Dock::apply() {
  if (!widget_) return;
  QWindow* w = widget_->windowHandle();
  if (!w || !w->handle()) return;
  window_ = static_cast<std::uint32_t>(w->winId());
  QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
  const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
  const QRect g = screen ? screen->geometry() : QRect(0, 0, 1, 1);
  const auto left = static_cast<std::uint32_t>(qRound(g.x() * dpr));
  const auto right = static_cast<std::uint32_t>(qRound((g.x() + g.width()) * dpr) - 1);
  const auto top = static_cast<std::uint32_t>(qRound(g.y() * dpr) + height_);
  // left, right, top, bottom; then the start and end of each strut along its edge.
  const std::uint32_t partial[12] = {0, 0, top, 0, 0, 0, 0, 0, left, right, 0, 0};
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, partial);
  xcb_flush(conn_);
}

void X11Dock::undock() {
  if (widget_ && widget_->windowHandle() && widget_->windowHandle()->handle())
    window_ = static_cast<std::uint32_t>(widget_->windowHandle()->winId());
  if (!window_) return;
  xcb_delete_property(conn_, window_, atom("_NET_WM_STRUT_PARTIAL"));
  xcb_delete_property(conn_, window_, atom("_NET_WM_STRUT"));
  xcb_flush(conn_);
  docked_ = false;
}

}  // namespace tess
