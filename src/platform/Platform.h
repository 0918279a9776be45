#pragma once
// The desktop the program runs on, decided in one place: whether it can show the program at
// all, and the screen reader, dock and clipboard that go with it.

#include <memory>
#include <string>

#include "platform/Clipboard.h"
#include "platform/Dock.h"
#include "platform/GlobalShortcut.h"
#include "platform/ScreenSource.h"

namespace tess {

enum class DisplayCheck {
  Usable,      // start the application
  Missing,     // no display to run on (Qt would abort)
  Unsuitable,  // a display whose colours cannot be shown (Qt would flood the terminal)
};

// Before the application exists: whether there is a display the program can run on; when
// not, `why` says so in one line. Wayland, Windows and platforms chosen through
// QT_QPA_PLATFORM other than xcb are left to Qt.
DisplayCheck checkDisplay(std::string* why);

// Before the application exists: in a Wayland session whose compositor has no layer shell
// (GNOME) and that has XWayland, sets QT_QPA_PLATFORM=xcb so that the strip can dock as an
// X11 panel; a QT_QPA_PLATFORM the user set wins. True when it chose.
bool chooseSessionPlatform();

struct Platform {
  std::unique_ptr<ScreenSource> screen;
  std::unique_ptr<Dock> dock;
  std::unique_ptr<Clipboard> clipboard;
};

// Once the application exists: on XWayland the Wayland session's reader (the screenshot
// portal) with our X windows taken off the compositor's scene for it, never the X root; on
// X11 the direct screen reader and the EWMH dock, on
// Wayland the wlr-screencopy reader (the screenshot portal where the compositor offers no
// screencopy) and the layer-shell dock (none where the compositor has no layer shell), on
// Windows GDI and the appbar, elsewhere Qt's reader and no dock. Qt's clipboard everywhere.
Platform createPlatform();

// The screen reader of createPlatform(). TESSARON_SCREEN_SOURCE=portal forces the
// screenshot portal on any desktop, =screencopy keeps the Wayland reader even where the
// compositor lacks screencopy (it then says so); unset or "auto", the choice above.
std::unique_ptr<ScreenSource> createScreenSource();

// The global Capture Screen shortcut: a hot key of `ownWindow` on Windows, a root grab on
// X11 (XWayland included), elsewhere the desktop's keyboard settings.
std::unique_ptr<GlobalShortcut> createGlobalShortcut(unsigned long long ownWindow);

}  // namespace tess
