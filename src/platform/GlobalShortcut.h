#pragma once
// A key that captures from anywhere, held by the running program while it runs: a passive
// grab on X11, a hot key on Windows, the desktop's GlobalShortcuts portal where it has one.
// Where no program can take a global key (GNOME and sway on Wayland), the desktop's own
// custom shortcut runs `tessaron --capture` instead, and the state says so.

#include <QObject>
#include <QString>
#include <optional>

#include "core/ShortcutKeys.h"

namespace tess {

class GlobalShortcut : public QObject {
  Q_OBJECT
 public:
  enum class State {
    None,         // no key asked for
    Pending,      // asked; the desktop has not answered yet
    Active,       // the desktop took it: activated() comes with each press
    Taken,        // another program holds it
    Unsupported,  // no program can take a global key here
    Failed,       // the desktop refused it for another reason (detail says which)
  };

  ~GlobalShortcut() override = default;

  // Takes `chord` in place of the key held now; nullopt lets go of it.
  virtual void setChord(std::optional<keys::Chord> chord) = 0;

  State state() const { return state_; }
  // One line on what went wrong, for Failed (and Taken, where it is known who took it).
  QString detail() const { return detail_; }

 signals:
  void activated();
  void stateChanged();

 protected:
  void report(State s, const QString& detail = {});

 private:
  State state_ = State::None;
  QString detail_;
};

// The desktop takes no key from a program: its own keyboard settings bind one to
// `tessaron --capture`.
class DesktopKeySettings : public GlobalShortcut {
  Q_OBJECT
 public:
  void setChord(std::optional<keys::Chord> chord) override {
    report(chord ? State::Unsupported : State::None);
  }
};

}  // namespace tess
