#include "platform/portal/PortalGlobalShortcut.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QVariantMap>
#include <algorithm>

namespace tess::portal_shortcuts {

// One entry of the portal's a(sa{sv}): an id and its properties (description,
// preferred_trigger on the way in; description, trigger_description on the way back).
struct Entry {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Entry& e) {
  arg.beginStructure();
  arg << e.id << e.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Entry& e) {
  arg.beginStructure();
  arg >> e.id >> e.properties;
  arg.endStructure();
  return arg;
}

}  // namespace tess::portal_shortcuts

Q_DECLARE_METATYPE(tess::portal_shortcuts::Entry)

namespace tess {

namespace {

using portal_shortcuts::Entry;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// The first question may start the portal and its backend (D-Bus activation), which takes
// seconds on a loaded machine; the bus gives up on an activation at 25 s.
constexpr int kCallTimeoutMs = 25000;

// The session handle of CreateSession's results: a string in the portal's documentation,
// an object path from some portals.
QString pathOf(const QVariant& v) {
  if (v.canConvert<QDBusObjectPath>() && v.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return v.value<QDBusObjectPath>().path();
  return v.toString();
}

QList<Entry> entriesOf(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() == QLatin1String("a(sa{sv})")) return qdbus_cast<QList<Entry>>(arg);
  }
  return {};
}

// Errors that mean the portal has no GlobalShortcuts interface (or no portal runs at all):
// the desktop's own keyboard settings are the way then.
bool meansNoInterface(const QDBusError& e) {
  switch (e.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownProperty:
    case QDBusError::UnknownObject:
    case QDBusError::InvalidArgs:
      return true;
    default:
      return e.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
  }
}

}  // namespace

PortalGlobalShortcut::PortalGlobalShortcut(const QDBusConnection& bus) : bus_(bus) {
  qDBusRegisterMetaType<Entry>();
  qDBusRegisterMetaType<QList<Entry>>();
  // Listening from the start: no answer can come before we hear it. The portal sends each
  // of these to the session's or request's owner only.
  bus_.connect(kService, QString(), kRequest, QStringLiteral("Response"), this,
               SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
  bus_.connect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
               SLOT(onActivated(QDBusMessage)));
  bus_.connect(kService, QString(), kSession, QStringLiteral("Closed"), this,
               SLOT(onSessionClosed(QDBusMessage)));
}

PortalGlobalShortcut::~PortalGlobalShortcut() { closeSession(); }

void PortalGlobalShortcut::setChord(std::optional<keys::Chord> chord) {
  // The same key again while it is held or asked for: nothing to do. After a failure it
  // is asked for anew.
  if (chord && chord_ && *chord == *chord_ &&
      (state() == State::Active || state() == State::Pending))
    return;
  closeSession();
  ++generation_;
  chord_ = chord;
  trigger_.clear();
  if (!chord) {
    report(State::None);
    return;
  }
  if (keys::portalTrigger(*chord).empty()) {
    fail(QStringLiteral("the desktop's shortcuts portal has no name for this key"));
    return;
  }
  if (portalHasIt_ == false) {
    report(State::Unsupported);
    return;
  }
  report(State::Pending);
  start();
}

QString PortalGlobalShortcut::newToken() {
  // A request's token is used once on a connection: counted for the process, not for this
  // object.
  static unsigned serial = 0;
  return QStringLiteral("tessaron_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
}

void PortalGlobalShortcut::start() {
  if (portalHasIt_) {
    createSession();
    return;
  }
  // Whether the portal has the interface at all, asked once: GNOME 43's and the wlr
  // backend's portals have none.
  step_ = Step::Probing;
  QDBusMessage m = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  m << kShortcuts << QStringLiteral("version");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(m, kCallTimeoutMs), this);
  const unsigned generation = generation_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
      const QDBusError error(reply);
      if (meansNoInterface(error)) portalHasIt_ = false;
      if (generation != generation_ || step_ != Step::Probing) return;
      step_ = Step::Idle;
      if (portalHasIt_ == false)
        report(State::Unsupported);
      else
        fail(QStringLiteral("the desktop's portal did not answer (%1)").arg(error.message()));
      return;
    }
    portalHasIt_ = true;
    if (generation != generation_ || step_ != Step::Probing) return;
    createSession();
  });
}

void PortalGlobalShortcut::request(QDBusMessage call, const QString& token) {
  // The portal makes the request object at .../request/SENDER/TOKEN, SENDER our unique
  // name without its ':' and with '_' for '.'.
  const QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  awaited_ = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  const QString path = awaited_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, path] {
    watcher->deleteLater();
    if (awaited_ != path) return;  // answered, or given up on
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
      awaited_.clear();
      if (step_ == Step::Creating) session_.clear();  // none was made
      fail(QStringLiteral("the desktop's shortcuts portal failed: %1 (%2)")
               .arg(reply.error().message(), reply.error().name()));
      return;
    }
    // A portal that does not take handle_token names a path of its own; its answer comes
    // after this reply.
    awaited_ = reply.value().path();
  });
}

void PortalGlobalShortcut::createSession() {
  step_ = Step::Creating;
  const QString token = newToken();
  const QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  // KDE Plasma 5.27 keeps a program without an application id (one not in a sandbox) as a
  // shortcuts component named after the session's token, with its key, after the session
  // and the program are gone; a session of that name later gets the key kept, not the one
  // asked for. So the token is the key's own: each run with the same key finds its key
  // (or the one the user gave it in System Settings) where a token of its own would find
  // it held by the component of the run before.
  QString sessionToken =
      QStringLiteral("tessaron_") + QString::fromStdString(keys::portalTrigger(*chord_));
  for (QChar& c : sessionToken)
    if (!(c.isLetterOrNumber() && c.unicode() < 128)) c = QLatin1Char('_');
  // Where the session will be: closed even if we let go of the key before it is answered.
  session_ = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') + sessionToken;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("CreateSession"));
  // KDE Plasma 5.27 binds the shortcuts given here, and only these: its BindShortcuts binds
  // nothing and opens System Settings' Shortcuts page instead. Later portals take them from
  // BindShortcuts and leave this option alone.
  call << QVariantMap{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("session_handle_token"), sessionToken},
                      {QStringLiteral("shortcuts"), QVariant::fromValue(QList<Entry>{ours()})}};
  request(call, token);
}

portal_shortcuts::Entry PortalGlobalShortcut::ours() const {
  return {QString::fromLatin1(kShortcutId),
          {{QStringLiteral("description"), QStringLiteral("Capture Screen")},
           {QStringLiteral("preferred_trigger"),
            QString::fromStdString(keys::portalTrigger(*chord_))}}};
}

bool PortalGlobalShortcut::takeBound(const QVariantMap& results) {
  for (const Entry& e : entriesOf(results.value(QStringLiteral("shortcuts")))) {
    if (e.id != QLatin1String(kShortcutId)) continue;
    trigger_ = e.properties.value(QStringLiteral("trigger_description")).toString();
    if (trigger_.isEmpty()) {
      // KDE keeps the shortcut but gives it no key when another shortcut has the key, or
      // when a session of the same name had it without one.
      fail(
          QStringLiteral("the desktop took the shortcut but gave it no key (another shortcut "
                         "may have it; KDE Plasma: System Settings, Shortcuts)"));
      return true;
    }
    step_ = Step::Bound;
    checkKeyOnKde();
    return true;
  }
  return false;
}

namespace {

// Qt's key code with its modifier bits, as KDE's shortcuts daemon numbers a key.
int qtKeyCode(const keys::Chord& c) {
  unsigned code = c.key;
  if (c.mods & keys::Shift) code |= 0x02000000u;  // Qt::ShiftModifier
  if (c.mods & keys::Ctrl) code |= 0x04000000u;   // Qt::ControlModifier
  if (c.mods & keys::Alt) code |= 0x08000000u;    // Qt::AltModifier
  if (c.mods & keys::Meta) code |= 0x10000000u;   // Qt::MetaModifier
  return static_cast<int>(code);
}

// A question to KDE's shortcuts daemon (kglobalaccel, inside KWin on Plasma 5.27), which
// is not started for it where it does not run.
QDBusMessage kglobalaccel(const QString& method) {
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"),
                                                  QStringLiteral("/kglobalaccel"),
                                                  QStringLiteral("org.kde.KGlobalAccel"), method);
  m.setAutoStartService(false);
  return m;
}

constexpr int kDaemonTimeoutMs = 3000;

}  // namespace

void PortalGlobalShortcut::checkKeyOnKde() {
  // KDE Plasma 5.27's portal reports the key asked for even where the shortcuts daemon gave
  // the shortcut none because another shortcut has the key: the daemon is asked. A program
  // without an application id is a component named after its session there. Where there is
  // no such daemon or component, the portal's word stands.
  const QString component = session_.mid(session_.lastIndexOf(QLatin1Char('/')) + 1);
  QDBusMessage m = kglobalaccel(QStringLiteral("shortcut"));
  m << QStringList{component, QString::fromLatin1(kShortcutId), QString(), QString()};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(m, kDaemonTimeoutMs), this);
  const unsigned generation = generation_;
  connect(
      watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation, component] {
        watcher->deleteLater();
        if (generation != generation_ || step_ != Step::Bound) return;
        const QDBusPendingReply<QList<int>> reply = *watcher;
        const QList<int> keys = reply.isError() ? QList<int>() : reply.value();
        if (keys.isEmpty() || std::any_of(keys.begin(), keys.end(), [](int k) { return k != 0; })) {
          report(State::Active);
          return;
        }
        // No key: who has it?
        QDBusMessage who = kglobalaccel(QStringLiteral("action"));
        who << qtKeyCode(*chord_);
        auto* asked = new QDBusPendingCallWatcher(bus_.asyncCall(who, kDaemonTimeoutMs), this);
        connect(
            asked, &QDBusPendingCallWatcher::finished, this, [this, asked, generation, component] {
              asked->deleteLater();
              if (generation != generation_ || step_ != Step::Bound) return;
              const QDBusPendingReply<QStringList> holder = *asked;
              // [component, action, the component's name shown, the action's name shown]
              const QStringList id = holder.isError() ? QStringList() : holder.value();
              QString detail;
              if (id.size() >= 2 && id.at(0) != component)
                detail = QStringLiteral("%1: %2").arg(id.value(2).isEmpty() ? id.at(0) : id.at(2),
                                                      id.value(3).isEmpty() ? id.at(1) : id.at(3));
              closeSession();
              report(State::Taken, detail);
            });
      });
}

void PortalGlobalShortcut::bind() {
  step_ = Step::Binding;
  const QString token = newToken();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("BindShortcuts"));
  call << QVariant::fromValue(QDBusObjectPath(session_))
       << QVariant::fromValue(QList<Entry>{ours()}) << QString()
       << QVariantMap{{QStringLiteral("handle_token"), token}};
  request(call, token);
}

void PortalGlobalShortcut::onResponse(uint code, const QVariantMap& results,
                                      const QDBusMessage& msg) {
  const QString path = msg.path();
  if (const auto late = abandoned_.find(path); late != abandoned_.end()) {
    // A session asked for before the key changed, made after all: closed at once.
    QString session = late.value();
    abandoned_.erase(late);
    if (code == 0) {
      const QString handle = pathOf(results.value(QStringLiteral("session_handle")));
      if (!handle.isEmpty()) session = handle;
      // (The same key asked for again has a session of the same name: that one stays.)
      if (session != session_)
        bus_.send(
            QDBusMessage::createMethodCall(kService, session, kSession, QStringLiteral("Close")));
    }
    return;
  }
  if (awaited_.isEmpty() || path != awaited_) return;
  awaited_.clear();
  if (step_ == Step::Creating) {
    if (code != 0) {
      session_.clear();  // none was made
      fail(code == 1 ? QStringLiteral("the desktop refused to open a shortcuts session")
                     : QStringLiteral("the desktop's shortcuts portal could not open a session"));
      return;
    }
    const QString handle = pathOf(results.value(QStringLiteral("session_handle")));
    if (!handle.isEmpty()) session_ = handle;
    if (!takeBound(results)) bind();
    return;
  }
  if (step_ != Step::Binding) return;
  if (code != 0) {
    fail(code == 1 ? QStringLiteral("the desktop refused it (the request was cancelled)")
                   : QStringLiteral("the desktop's shortcuts portal could not bind it"));
    return;
  }
  if (!takeBound(results)) fail(QStringLiteral("the desktop's shortcuts portal did not bind it"));
}

void PortalGlobalShortcut::onActivated(const QDBusMessage& msg) {
  const QList<QVariant> args = msg.arguments();
  if (step_ != Step::Bound || args.size() < 2) return;
  if (args.at(0).value<QDBusObjectPath>().path() != session_) return;
  if (args.at(1).toString() != QLatin1String(kShortcutId)) return;
  emit activated();
}

void PortalGlobalShortcut::onSessionClosed(const QDBusMessage& msg) {
  if (session_.isEmpty() || msg.path() != session_ || step_ == Step::Idle) return;
  session_.clear();
  awaited_.clear();
  fail(QStringLiteral("the desktop ended the shortcut's session"));
}

void PortalGlobalShortcut::closeSession() {
  if (step_ == Step::Creating && !awaited_.isEmpty()) {
    // The session is not made yet: closed when its answer comes, if it comes.
    abandoned_.insert(awaited_, session_);
    session_.clear();
  }
  if (!awaited_.isEmpty()) {
    // The portal is told we no longer wait for it.
    bus_.send(
        QDBusMessage::createMethodCall(kService, awaited_, kRequest, QStringLiteral("Close")));
    awaited_.clear();
  }
  if (!session_.isEmpty()) {
    bus_.send(
        QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
    session_.clear();
  }
  step_ = Step::Idle;
}

void PortalGlobalShortcut::fail(const QString& detail) {
  closeSession();
  report(State::Failed, detail);
}

}  // namespace tess
