#pragma once
// The global shortcut on X11: a passive grab of the key on the root window, on a connection
// of our own, once for every combination of Caps Lock, Num Lock and Scroll Lock (their bits
// read from the server's modifier mapping). The server lets go of it when the connection
// closes, so a crash gives the key back too. Under XWayland the grab sees only the keys
// pressed while an X client has the focus.

#include <QSocketNotifier>
#include <memory>
#include <vector>

#include "platform/GlobalShortcut.h"

namespace tess::x11 {

class Connection;

class X11GlobalShortcut : public GlobalShortcut {
  Q_OBJECT
 public:
  // Null when no connection to the display can be made.
  static std::unique_ptr<X11GlobalShortcut> create();
  ~X11GlobalShortcut() override;

  void setChord(std::optional<keys::Chord> chord) override;

 private:
  explicit X11GlobalShortcut(std::unique_ptr<Connection> c);
  void release();
  void readKeyboard();  // the modifier map and the keycodes of the grabbed keysym
  void grab();
  void drain();

  std::unique_ptr<Connection> conn_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::optional<keys::Chord> chord_;
  keys::X11Modifiers mods_;
  std::vector<std::uint8_t> keycodes_;  // those that give the keysym, at the same level
  std::uint16_t mask_ = 0;
  std::vector<std::uint16_t> grabbed_;  // masks held, lock combinations included
  std::uint32_t lastRelease_ = 0;       // time of the last release: a repeat presses at it
};

}  // namespace tess::x11
