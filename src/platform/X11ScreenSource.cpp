#include "X11ScreenSource.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>

namespace tess {

namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Bits per pixel the server uses for images of this depth (32 for the usual depth 24).
int bitsPerPixel(xcb_connection_t* c, int depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto it = xcb_setup_pixmap_formats_iterator(setup);
  for (; it.rem; xcb_format_next(&it))
    if (it.data->depth == depth) return it.data->bits_per_pixel;
  return 0;
}

}  // namespace

std::unique_ptr<X11ScreenSource> X11ScreenSource::create() {
  xcb_connection_t* c = x11Connection();
  if (!c) return nullptr;
  return std::unique_ptr<X11ScreenSource>(new X11ScreenSource(c));
}

void X11ScreenSource::grab(Raster& out) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) throw ScreenError("There is no screen to capture.");
  // The primary screen in device pixels: on a scaled display Qt's geometry is logical.
  const qreal dpr = screen->devicePixelRatio();
  const QRect g = screen->geometry();
  const int x = qRound(g.x() * dpr), y = qRound(g.y() * dpr);
  const int w = qRound(g.width() * dpr), h = qRound(g.height() * dpr);

  xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  if (!root || bitsPerPixel(conn_, root->root_depth) != 32) {
    QtScreenSource().grab(out);  // an unusual visual: let Qt convert it
    return;
  }
  xcb_generic_error_t* err = nullptr;
  auto cookie = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, static_cast<int16_t>(x),
                              static_cast<int16_t>(y), static_cast<uint16_t>(w),
                              static_cast<uint16_t>(h), ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(conn_, cookie, &err);
  if (!reply) {
    std::free(err);
    throw ScreenError("The X server refused to give the screen's pixels.");
  }
  const auto* src = reinterpret_cast<const Pixel*>(xcb_get_image_data(reply));
  const int len = xcb_get_image_data_length(reply);
  if (len < w * h * 4) {
    std::free(reply);
    throw ScreenError("The X server returned a short screen image.");
  }
  out.reshape(w, h);
  for (int y = 0; y < h; ++y) {
    const Pixel* s = src + static_cast<std::ptrdiff_t>(y) * w;
    Pixel* d = out.row(y);
    for (int x = 0; x < w; ++x) d[x] = s[x] | kOpaque;  // depth 24 leaves alpha 0
  }
  std::free(reply);
}

}  // namespace tess
