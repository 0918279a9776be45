// Tessaron: measure what is on the screen, in pixels.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TESS_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "Dock.h"
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSetting.h"
#include "ScreenSource.h"

namespace {

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Qt aborts when it cannot reach a display; say what is wrong instead.
bool displayAvailable(const char** why) {
  if (envSet("QT_QPA_PLATFORM")) return true;
  if (envSet("WAYLAND_DISPLAY") && !envSet("DISPLAY")) return true;
  if (!envSet("DISPLAY")) {
    *why = "no display (DISPLAY is not set); Tessaron needs a desktop session";
    return false;
  }
#ifdef TESS_HAVE_XCB
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  if (!ok) {
    *why = "cannot connect to the X display named by DISPLAY; Tessaron needs a desktop session";
    return false;
  }
#endif
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* why = nullptr;
  if (!displayAvailable(&why)) {
    std::fprintf(stderr, "tessaron: %s\n", why);
    return 2;
  }
  // A file size limit reached while saving must fail the save, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaron"));
  QApplication::setApplicationVersion(QStringLiteral(TESSARON_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);

  // The three windows, in this order; they live until the end.
  tess::TFormMain formMain(tess::createScreenSource(), tess::createDock());
  tess::TFormAbout formAbout(&formMain);
  // Owned by the main window so that the window manager keeps it above the overlay.
  tess::TFormSetting formSetting(&formMain);
  formMain.setFormAbout(&formAbout);
  formMain.setFormSetting(&formSetting);
  formMain.show();
  return QApplication::exec();
}
