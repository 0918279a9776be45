#include "platform/x11/X11ScreenSource.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#ifdef TESS_HAVE_XCB_DAMAGE
#include <xcb/damage.h>
#endif

#include "platform/PrimaryScreen.h"
#include "platform/x11/DesktopProbe.h"
#include "platform/x11/FrameShaper.h"
#include "platform/x11/RepaintWait.h"
#include "platform/x11/RootReader.h"
#include "platform/x11/X11Connection.h"

namespace tess {

std::unique_ptr<X11ScreenSource> X11ScreenSource::create() {
  xcb_connection_t* qt = x11::qtConnection();
  if (!qt) return nullptr;
  std::unique_ptr<x11::Connection> own = x11::Connection::open();
  if (!own) return nullptr;
  // Both extensions asked for at once: one round trip, not two, at the program's start.
  xcb_prefetch_extension_data(own->get(), &xcb_shm_id);
#ifdef TESS_HAVE_XCB_DAMAGE
  xcb_prefetch_extension_data(own->get(), &xcb_damage_id);
#endif
  return std::unique_ptr<X11ScreenSource>(new X11ScreenSource(qt, std::move(own)));
}

X11ScreenSource::X11ScreenSource(xcb_connection_t* qt, std::unique_ptr<x11::Connection> own)
    : qt_(qt),
      conn_(std::move(own)),
      desktop_(std::make_unique<x11::DesktopProbe>(*conn_, qt_)),
      reader_(std::make_unique<x11::RootReader>(*conn_)),
      shaper_(std::make_unique<x11::FrameShaper>(qt_, !x11::envOn("TESSARON_X11_NO_CONCEAL"))),
      wait_(std::make_unique<x11::RepaintWait>(*conn_, qt_, *desktop_)) {}

X11ScreenSource::~X11ScreenSource() {
  reveal();
  shaper_->restoreLeftFrames(true);
}

void X11ScreenSource::grab(QScreen* monitor, Raster& out) {
  const QRect area = screenDeviceRect(monitor);
  if (area.isEmpty()) throw ScreenError("There is no screen to capture.");
  wait_->settle(shaper_->framesOffBoxes());
  if (!reader_->supported()) {
    // an unusual visual (24 bits per pixel packed): Qt's turn
    QtScreenSource().grab(monitor, out);
    return;
  }
  reader_->read(area.x(), area.y(), area.width(), area.height(), out);
}

void X11ScreenSource::aboutToUncover() { wait_->watch(); }

bool X11ScreenSource::conceal(const std::vector<QWindow*>& windows) {
  reveal();
  shaper_->restoreLeftFrames(true);  // before a frame's empty shape could be taken for its own
  if (windows.empty() || !canConceal()) return false;
  return shaper_->takeFramesOff(windows, conn_->root());
}

bool X11ScreenSource::canConceal() const {
  return shaper_->available() && !desktop_->compositorRunning() &&
         !desktop_->managerWithdrawsCovered();
}

void X11ScreenSource::reveal() { shaper_->putFramesBack(); }

}  // namespace tess
