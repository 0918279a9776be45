#include "Dock.h"

#ifdef TESS_HAVE_XCB
#include "X11Dock.h"
#endif
#ifdef _WIN32
#include "WinDock.h"
#endif

namespace tess {

std::unique_ptr<Dock> createDock() {
#ifdef _WIN32
  return std::make_unique<WinDock>();
#else
#ifdef TESS_HAVE_XCB
  if (auto d = X11Dock::create()) return d;
#endif
  return std::make_unique<NullDock>();
#endif
}

}  // namespace tess
