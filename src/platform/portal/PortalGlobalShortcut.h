#pragma once
// The Capture Screen key through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus): KDE Plasma's way for a Wayland
// program to have a key that works whatever window has the keyboard.
//
// Each chord gets a session of its own, named after the chord: CreateSession with the one
// shortcut "capture" and the chord as its preferred trigger (which KDE Plasma 5.27 binds),
// then BindShortcuts with it where the session came back without it (later portals). Both
// answer with a Response
// signal on a request object whose path we can predict, so we listen before calling. The
// session's Activated signal for our id is a press. A new chord closes the old session
// (Session.Close) and binds in a new one, and so does letting go of the key; the session
// closes with this object too.
//
// Whether the portal has the interface is asked at the first chord, without waiting for
// it: the state is Pending until the answer comes, Unsupported when the portal has no
// GlobalShortcuts (GNOME 43, the wlr backend), where the desktop's own keyboard settings
// bind `tessaron --capture`.

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "platform/GlobalShortcut.h"

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace tess {

namespace portal_shortcuts {
struct Entry;
}

class PortalGlobalShortcut : public GlobalShortcut {
  Q_OBJECT
 public:
  // The id of our one shortcut, as the portal reports it back and names it in Activated.
  static constexpr const char* kShortcutId = "capture";

  // On `bus` (the session bus; a test's own bus in the tests).
  explicit PortalGlobalShortcut(const QDBusConnection& bus = QDBusConnection::sessionBus());
  ~PortalGlobalShortcut() override;

  void setChord(std::optional<keys::Chord> chord) override;

  // The key as the desktop shows it (trigger_description), once bound; empty otherwise.
  QString trigger() const { return trigger_; }

 private slots:
  void onResponse(uint code, const QVariantMap& results, const QDBusMessage& msg);
  void onActivated(const QDBusMessage& msg);
  void onSessionClosed(const QDBusMessage& msg);

 private:
  enum class Step { Idle, Probing, Creating, Binding, Bound };

  void start();
  void createSession();
  void bind();
  portal_shortcuts::Entry ours() const;
  // Takes the answer's entry for our id, if it has one: Active when the desktop gave it a
  // key, Failed when not.
  bool takeBound(const QVariantMap& results);
  // Active, or Taken where KDE's shortcuts daemon gave the shortcut no key.
  void checkKeyOnKde();
  void closeSession();
  // Sends `call`, whose answer comes as a Response on the request path of `token`; a D-Bus
  // error on the call itself fails the chord.
  void request(QDBusMessage call, const QString& token);
  // Closes what is open and reports Failed.
  void fail(const QString& detail);
  QString newToken();

  QDBusConnection bus_;
  std::optional<keys::Chord> chord_;
  Step step_ = Step::Idle;
  std::optional<bool> portalHasIt_;  // unknown until the version is read
  QString awaited_;                  // the request path whose Response we wait for
  QString session_;                  // our session's object path, once created
  QString trigger_;
  // Requests for sessions of an earlier key, given up on before their answer: request path
  // to the session's path, closed if the answer makes it.
  QHash<QString, QString> abandoned_;
  unsigned generation_ = 0;  // counts chords: a late reply of an earlier one is ignored
};

}  // namespace tess
