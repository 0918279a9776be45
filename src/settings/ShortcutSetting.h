#pragma once
// The Capture Screen shortcut: read from the user's settings at start (the one setting kept
// between runs), given to the desktop, shown and changed on the Setting dialog's last line.

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/ShortcutKeys.h"

class QSettings;

namespace tess {

class GlobalShortcut;
class TFormSetting;

// Ctrl+Alt+Shift+F9: no desktop's own (GNOME, KDE Plasma, Xfce, Cinnamon, MATE, Windows)
// and no program's common one. A function key, not a letter: Windows reads Ctrl+Alt as
// AltGr, and Ctrl+Alt+Shift+C would take a capital letter (Ć) from Polish typists.
QKeySequence defaultCaptureShortcut();

// The chord of a one-chord sequence; nullopt for an empty one or one of several chords.
std::optional<keys::Chord> chordOf(const QKeySequence& seq);

struct StoredShortcut {
  QKeySequence keys;  // empty: no shortcut
  QString message;    // what was wrong with the stored entry, or empty
};

// The stored shortcut: the default where none is stored; the default and a message where
// the entry cannot be read or names no usable key.
StoredShortcut loadShortcut(QSettings& settings);
// False when it could not be written (said in `why`).
bool saveShortcut(QSettings& settings, const QKeySequence& keys, QString* why);

// Where the shortcut is kept: $XDG_CONFIG_HOME/Tessaron/Tessaron.conf (~/.config by
// default), HKEY_CURRENT_USER\Software\Tessaron\Tessaron on Windows. Named here, not
// through the user scope, which the program sends nowhere for Qt's own dialogs (FormMain.cpp).
std::unique_ptr<QSettings> openUserSettings();

class ShortcutSetting : public QObject {
  Q_OBJECT
 public:
  // Reads the stored key, asks the desktop for it and shows it on `form`.
  ShortcutSetting(TFormSetting& form, GlobalShortcut& shortcut, QSettings& settings);

  // The key typed (or cleared) on the dialog: taken, stored, and its state shown.
  void apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void showState();

  TFormSetting& form_;
  GlobalShortcut& shortcut_;
  QSettings& settings_;
  QString note_;            // a problem with the stored entry or its saving, shown before the state
  QString refused_;         // why the typed key cannot be a shortcut
  QString logged_;          // the state last said on stderr
  bool recording_ = false;  // the field has the focus: the key is let go of meanwhile
};

}  // namespace tess
