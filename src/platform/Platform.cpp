#include "platform/Platform.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#ifdef TESS_HAVE_PORTAL
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include "platform/kwin/KWinScreenSource.h"
#include "platform/portal/PortalGlobalShortcut.h"
#include "platform/portal/PortalScreenSource.h"
#endif

#ifdef TESS_HAVE_XCB
#include <xcb/xcb.h>

#include "platform/x11/X11Dock.h"
#include "platform/x11/X11GlobalShortcut.h"
#include "platform/x11/X11ScreenSource.h"
#include "platform/x11/XWaylandScreenSource.h"
#endif
#ifdef TESS_HAVE_WAYLAND
#include "platform/wayland/PointerVeil.h"
#include "platform/wayland/SessionProbe.h"
#include "platform/wayland/WaylandDock.h"
#include "platform/wayland/WaylandScreenSource.h"
#endif
#ifdef _WIN32
#include "platform/windows/WinDock.h"
#include "platform/windows/WinGlobalShortcut.h"
#include "platform/windows/WinScreenSource.h"
#endif

namespace tess {

namespace {

#ifndef _WIN32
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
#endif

#ifdef TESS_HAVE_XCB
// Why the X screen cannot show a captured picture, or empty. On a palette display (depth
// 8, PseudoColor) Qt paints nothing and prints a warning for every window it tries.
std::string unsuitableScreen(xcb_connection_t* c, int screenNumber) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return {};
  const xcb_screen_t& screen = *it.data;
  int visualClass = -1;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen.root_visual) visualClass = v.data->_class;
  const bool trueColour =
      visualClass == XCB_VISUAL_CLASS_TRUE_COLOR || visualClass == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (trueColour && screen.root_depth >= 15) return {};
  const std::string wanted = "; Tessaron needs a true-colour display (16, 24 or 30 bits)";
  if (screen.root_depth < 15)
    return "the display has a colour depth of " + std::to_string(screen.root_depth) + " bits" +
           wanted;
  return "the display's colours come from a palette (depth " + std::to_string(screen.root_depth) +
         " bits)" + wanted;
}
#endif

#ifdef TESS_HAVE_PORTAL
// The screenshot portal where it is the desktop's way to read the screen, with the pointer
// kept out of its pictures where it cannot be asked to leave it out (KDE's portal).
std::unique_ptr<ScreenSource> desktopPortal() {
  std::unique_ptr<ScreenSource> portal = std::make_unique<PortalScreenSource>();
#ifdef TESS_HAVE_WAYLAND
  portal = PointerVeil::around(std::move(portal));
#endif
  return portal;
}
#endif

}  // namespace

// Qt aborts when it cannot reach a display, and floods the terminal with warnings on a
// display whose colours it cannot paint; say what is wrong instead.
DisplayCheck checkDisplay(std::string* why) {
#ifdef _WIN32
  (void)why;
  return DisplayCheck::Usable;
#else
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool xcbChosen = platform && std::strncmp(platform, "xcb", 3) == 0;
  if (envSet("QT_QPA_PLATFORM") && !xcbChosen) return DisplayCheck::Usable;
  if (!xcbChosen) {
    if (envSet("WAYLAND_DISPLAY") && !envSet("DISPLAY")) return DisplayCheck::Usable;
    if (!envSet("DISPLAY")) {
      *why =
          "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); Tessaron needs a desktop "
          "session";
      return DisplayCheck::Missing;
    }
  }
#ifdef TESS_HAVE_XCB
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  const bool ok = c && !xcb_connection_has_error(c);
  if (ok) *why = unsuitableScreen(c, screenNumber);
  if (c) xcb_disconnect(c);
  if (!ok) {
    // With the platform chosen, Qt names the display it could not reach.
    if (xcbChosen) return DisplayCheck::Usable;
    *why = "cannot connect to the X display named by DISPLAY; Tessaron needs a desktop session";
    return DisplayCheck::Missing;
  }
  if (!why->empty()) return DisplayCheck::Unsuitable;
#endif
  return DisplayCheck::Usable;
#endif
}

bool chooseSessionPlatform() {
#if defined(TESS_HAVE_WAYLAND) && defined(TESS_HAVE_XCB)
  if (envSet("QT_QPA_PLATFORM") || !envSet("WAYLAND_DISPLAY") || !envSet("DISPLAY")) return false;
  // A compositor without the layer shell (GNOME's mutter) gives a Wayland window neither a
  // place nor a band of its own; through XWayland the strip is an X11 dock, which the
  // window manager keeps where it is and whose strut it honours.
  if (waylandHasLayerShell() != std::optional<bool>(false)) return false;
  qputenv("QT_QPA_PLATFORM", "xcb");
  return true;
#else
  return false;
#endif
}

namespace {

// The reader of the Wayland session itself, for a program whose windows are X11 windows
// on XWayland: XWayland's root has no picture of the Wayland windows. The screenshot
// portal (GNOME); KWin's own reader is chosen above, before this, where KWin offers it.
[[maybe_unused]] std::unique_ptr<ScreenSource> waylandSessionReader() {
#if defined(TESS_HAVE_PORTAL) && defined(TESS_HAVE_XCB)
  // Never resampled to XWayland's screen: where the compositor scales our windows, their
  // pixels are not the screen's, and the read says so.
  return std::make_unique<PortalScreenSource>(PortalScreenSource::kDefaultTimeoutMs,
                                              &XWaylandScreenSource::resampledPicture);
#else
  return std::make_unique<UnreadableSource>(
      "The screen cannot be read here: Tessaron runs under XWayland, whose X server has no "
      "picture of the Wayland windows, and this build has no screenshot portal reader (it "
      "needs Qt's D-Bus module).");
#endif
}

}  // namespace

std::unique_ptr<ScreenSource> createScreenSource() {
  const char* forced = std::getenv("TESSARON_SCREEN_SOURCE");
  const std::string want = forced ? forced : "";
  if (!want.empty() && want != "auto" && want != "screencopy" && want != "portal" && want != "kwin")
    qWarning("TESSARON_SCREEN_SOURCE=%s is not one of auto, screencopy, portal, kwin; ignored",
             want.c_str());
  std::unique_ptr<ScreenSource> screen;
#ifdef _WIN32
  screen = std::make_unique<WinScreenSource>();
#else
#ifdef TESS_HAVE_PORTAL
  // KWin as the session's Wayland compositor, the program on Wayland or under its XWayland
  // (whose X screen reads black): KWin's own screenshots, native and without the pointer,
  // or the portal where KWin refuses them to this program.
  const bool waylandSession =
      QGuiApplication::platformName() == QLatin1String("wayland") || envSet("WAYLAND_DISPLAY");
  if (want != "portal" &&
      (want == "kwin" || ((want.empty() || want == "auto") && waylandSession)) &&
      KWinScreenSource::offered())
    return std::make_unique<KWinScreenSource>(desktopPortal());
#endif
#ifdef TESS_HAVE_XCB
  // Never the X root on XWayland elsewhere (GNOME): it reads black wherever a Wayland
  // window is.
  if (XWaylandScreenSource::onXWayland()) {
    if (auto session = XWaylandScreenSource::create(waylandSessionReader())) return session;
  }
#endif
#ifdef TESS_HAVE_PORTAL
  if (want == "portal") return std::make_unique<PortalScreenSource>();
#else
  if (want == "portal") qWarning("TESSARON_SCREEN_SOURCE=portal: this build has no portal reader");
#endif
#ifdef TESS_HAVE_WAYLAND
  // Null unless the application runs on Qt's wayland platform.
  if (auto wl = WaylandScreenSource::create()) {
#ifdef TESS_HAVE_PORTAL
    if (!wl->offersScreencopy() && want != "screencopy") return desktopPortal();
#endif
    return wl;
  }
#endif
#ifdef TESS_HAVE_XCB
  screen = X11ScreenSource::create();
#endif
  if (!screen) screen = std::make_unique<QtScreenSource>();
#endif
  return screen;
}

Platform createPlatform() {
  Platform p;
  p.screen = createScreenSource();
#ifdef _WIN32
  p.dock = std::make_unique<WinDock>();
#else
#ifdef TESS_HAVE_WAYLAND
  // Null unless the compositor offers the layer shell.
  p.dock = WaylandDock::create();
#endif
#ifdef TESS_HAVE_XCB
  if (!p.dock) p.dock = X11Dock::create();
#endif
  if (!p.dock) {
    DesktopCapabilities plain;
    // Qt's Wayland windows make their paint buffers at the first paint, and their ratio
    // is the output's scale rounded up.
    const bool wayland = QGuiApplication::platformName() == QLatin1String("wayland");
    plain.bufferBeforeFirstPaint = !wayland;
    plain.ratioMayBeRounded = wayland;
    plain.windowOpacity = !wayland;
    p.dock = std::make_unique<NullDock>(plain);
  }
#endif
  p.clipboard = std::make_unique<QtClipboard>();
  return p;
}

std::unique_ptr<GlobalShortcut> createGlobalShortcut(unsigned long long ownWindow) {
#ifdef _WIN32
  return std::make_unique<WinGlobalShortcut>(ownWindow);
#else
  (void)ownWindow;
#ifdef TESS_HAVE_XCB
  // Under XWayland a grab on X's root hears the key only while an X window has the focus,
  // never from the Wayland programs around: the session's way is taken instead.
  const bool xwayland =
      QGuiApplication::platformName() == QLatin1String("xcb") && XWaylandScreenSource::onXWayland();
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !xwayland)
    if (auto x11 = x11::X11GlobalShortcut::create()) return x11;
#else
  const bool xwayland = false;
#endif
#ifdef TESS_HAVE_PORTAL
  // On Wayland (and XWayland) the desktop's GlobalShortcuts portal, where a portal runs or
  // can be started (two quick questions to the bus itself). Whether the portal has that
  // interface is asked without waiting: where it has not, PortalGlobalShortcut says
  // Unsupported, as DesktopKeySettings does.
  if (xwayland || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr) {
      const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
      if (daemon->isServiceRegistered(portal).value() ||
          daemon->activatableServiceNames().value().contains(portal))
        return std::make_unique<PortalGlobalShortcut>(bus);
    }
  }
#endif
  (void)xwayland;
  return std::make_unique<DesktopKeySettings>();
#endif
}

}  // namespace tess
