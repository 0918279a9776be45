// The Capture Screen key through the GlobalShortcuts portal, against a portal of the test's
// own on a private session bus (a dbus-daemon started here, which activates nothing): what
// the portal answers becomes the state, a press of our key in our session captures once,
// and a session given up on is closed.
//
// The fake portal answers as xdg-desktop-portal does: the Response is a signal sent to the
// caller alone, on the request object named by handle_token; it comes here before the
// method's reply, so a program that listens only once it has the reply misses it.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/portal/PortalGlobalShortcut.h"

using namespace tess;
using State = GlobalShortcut::State;

namespace {

const QString kName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct Bound {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Bound& b) {
  arg.beginStructure();
  arg << b.id << b.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Bound& b) {
  arg.beginStructure();
  arg >> b.id >> b.properties;
  arg.endStructure();
  return arg;
}

}  // namespace

Q_DECLARE_METATYPE(Bound)
Q_DECLARE_METATYPE(tess::GlobalShortcut::State)

namespace {

keys::Chord chord(std::uint32_t key) { return {key, keys::Ctrl | keys::Alt | keys::Shift}; }
const keys::Chord kF9 = chord(keys::kF1 + 8);
const keys::Chord kF10 = chord(keys::kF1 + 9);

// The portal's side: everything under /org/freedesktop/portal/desktop, sessions and
// requests included.
class FakePortal : public QDBusVirtualObject {
 public:
  // How it answers; set before the key is asked for.
  bool hasShortcuts = true;
  uint createCode = 0;
  uint bindCode = 0;
  bool bindError = false;      // BindShortcuts answered with a D-Bus error
  bool bindOmitsOurs = false;  // the Response lists no shortcut
  bool atCreation = false;     // binds CreateSession's shortcuts, as KDE Plasma 5.27 does
  bool keyless = false;        // binds them without a key (trigger_description empty)
  int holdCreates = 0;         // this many CreateSession Responses are kept back

  // What it was asked.
  QStringList sessionsMade;  // session paths, in order
  QList<Bound> lastBind;     // of BindShortcuts, or of CreateSession where it binds
  QString lastBindSession;
  int binds = 0;
  QStringList sessionsClosed;
  QStringList requestsClosed;
  QList<QDBusMessage> held;

  explicit FakePortal(QDBusConnection bus) : bus_(bus) {}

  void release() {
    for (const QDBusMessage& m : std::as_const(held)) bus_.send(m);
    held.clear();
  }

  // A press of `id` in `session`, sent to the session's owner as the portal does.
  void activate(const QString& session, const QString& id, const QString& to) {
    QDBusMessage m =
        QDBusMessage::createTargetedSignal(to, kPath, kShortcuts, QStringLiteral("Activated"));
    m << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(1234) << QVariantMap();
    bus_.send(m);
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    const QString member = m.member();
    const QList<QVariant> args = m.arguments();
    if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        member == QLatin1String("Get")) {
      if (!hasShortcuts || args.value(0).toString() != kShortcuts)
        return reply(
            m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
      return reply(m.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
    }
    if (m.interface() == QLatin1String("org.freedesktop.portal.Session") &&
        member == QLatin1String("Close")) {
      sessionsClosed << m.path();
      return reply(m.createReply());
    }
    if (m.interface() == QLatin1String("org.freedesktop.portal.Request") &&
        member == QLatin1String("Close")) {
      requestsClosed << m.path();
      return reply(m.createReply());
    }
    if (m.interface() != kShortcuts || m.path() != kPath) return false;
    const QString sender = m.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QVariantMap options = qdbus_cast<QVariantMap>(args.constLast());
    const QString request = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                            options.value(QStringLiteral("handle_token")).toString();
    QDBusMessage response = QDBusMessage::createTargetedSignal(
        m.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    if (member == QLatin1String("CreateSession")) {
      const QString session = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                              options.value(QStringLiteral("session_handle_token")).toString();
      if (createCode == 0) sessionsMade << session;
      QVariantMap results{
          {QStringLiteral("session_handle"), createCode == 0 ? session : QString()}};
      if (atCreation && createCode == 0) {
        lastBindSession = session;
        lastBind = qdbus_cast<QList<Bound>>(
            options.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound(lastBind)));
      }
      response << createCode << results;
      if (holdCreates > 0) {
        --holdCreates;
        held << response;
      } else {
        bus_.send(response);
      }
      return reply(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    }
    if (member == QLatin1String("BindShortcuts")) {
      ++binds;
      lastBindSession = args.value(0).value<QDBusObjectPath>().path();
      lastBind = qdbus_cast<QList<Bound>>(args.value(1).value<QDBusArgument>());
      if (bindError)
        return reply(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                        QStringLiteral("the fake portal refuses the call")));
      response << bindCode
               << QVariantMap{
                      {QStringLiteral("shortcuts"),
                       QVariant::fromValue(bindOmitsOurs ? QList<Bound>() : bound(lastBind))}};
      bus_.send(response);
      return reply(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    }
    return false;
  }

 private:
  // What the portal answers for shortcuts it binds.
  QList<Bound> bound(const QList<Bound>& asked) const {
    QList<Bound> out;
    for (const Bound& b : asked)
      out << Bound{
          b.id,
          {{QStringLiteral("description"), b.properties.value(QStringLiteral("description"))},
           {QStringLiteral("trigger_description"),
            keyless ? QString() : b.properties.value(QStringLiteral("preferred_trigger"))}}};
    return out;
  }

  bool reply(const QDBusMessage& r) {
    bus_.send(r);
    return true;
  }

  QDBusConnection bus_;
};

// KDE's shortcuts daemon: the keys a shortcut has, and which shortcut holds a key.
class FakeKGlobalAccel : public QDBusVirtualObject {
 public:
  QList<int> keys;       // what shortcut() answers
  QStringList holder;    // what action() answers
  QStringList askedFor;  // the action id shortcut() was asked about
  int askedKey = 0;

  explicit FakeKGlobalAccel(QDBusConnection bus) : bus_(bus) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    if (m.member() == QLatin1String("shortcut")) {
      askedFor = m.arguments().value(0).toStringList();
      bus_.send(m.createReply(QVariant::fromValue(keys)));
      return true;
    }
    if (m.member() == QLatin1String("action")) {
      askedKey = m.arguments().value(0).toInt();
      bus_.send(m.createReply(holder));
      return true;
    }
    return false;
  }

 private:
  QDBusConnection bus_;
};

}  // namespace

class PortalShortcut : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<FakePortal> portal_;

  QDBusConnection portalBus() { return QDBusConnection(QStringLiteral("fake-portal")); }
  QDBusConnection clientBus() { return QDBusConnection(QStringLiteral("client")); }

  std::unique_ptr<PortalGlobalShortcut> shortcut() {
    return std::make_unique<PortalGlobalShortcut>(clientBus());
  }

  // Asks for `c` and waits for the portal's last word.
  static void ask(PortalGlobalShortcut& s, const keys::Chord& c) {
    s.setChord(c);
    QCOMPARE(s.state(), State::Pending);
    QTRY_VERIFY(s.state() != State::Pending);
  }

 private slots:
  void initTestCase() {
    qDBusRegisterMetaType<Bound>();
    qDBusRegisterMetaType<QList<Bound>>();
    QVERIFY(dir_.isValid());
    // No service folder: a name nobody owns is not started from the machine's services.
    const QString conf = dir_.filePath(QStringLiteral("bus.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(dir_.path())
                .toUtf8());
    f.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    QVERIFY2(daemon_.waitForStarted(), "dbus-daemon (Debian package dbus-daemon) did not start");
    while (!daemon_.canReadLine()) QVERIFY2(daemon_.waitForReadyRead(10000), "no bus address");
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QVERIFY(QDBusConnection::connectToBus(address_, QStringLiteral("fake-portal")).isConnected());
    QVERIFY(QDBusConnection::connectToBus(address_, QStringLiteral("client")).isConnected());
  }

  void cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    daemon_.terminate();
    daemon_.waitForFinished();
  }

  void init() {
    portal_ = std::make_unique<FakePortal>(portalBus());
    QVERIFY(portalBus().registerVirtualObject(kPath, portal_.get(), QDBusConnection::SubPath));
    QVERIFY(portalBus().registerService(kName));
  }

  void cleanup() {
    portalBus().unregisterObject(kPath, QDBusConnection::UnregisterTree);
    portalBus().unregisterService(kName);
    portal_.reset();
  }

  void boundShortcutIsActive_data() {
    QTest::addColumn<bool>("atCreation");
    QTest::newRow("bound with the session (KDE Plasma 5.27)") << true;
    QTest::newRow("bound by BindShortcuts") << false;
  }

  void boundShortcutIsActive() {
    QFETCH(bool, atCreation);
    portal_->atCreation = atCreation;
    auto s = shortcut();
    ask(*s, kF9);
    QCOMPARE(s->state(), State::Active);
    // Where the session binds it, BindShortcuts is not called: on KDE Plasma 5.27 it would
    // open System Settings.
    QCOMPARE(portal_->binds, atCreation ? 0 : 1);
    QCOMPARE(portal_->sessionsMade.size(), 1);
    QCOMPARE(portal_->lastBindSession, portal_->sessionsMade.first());
    QCOMPARE(portal_->lastBind.size(), 1);
    const Bound& b = portal_->lastBind.first();
    QCOMPARE(b.id, QStringLiteral("capture"));
    QCOMPARE(b.properties.value(QStringLiteral("description")).toString(),
             QStringLiteral("Capture Screen"));
    QCOMPARE(b.properties.value(QStringLiteral("preferred_trigger")).toString(),
             QStringLiteral("CTRL+ALT+SHIFT+F9"));
    QCOMPARE(s->trigger(), QStringLiteral("CTRL+ALT+SHIFT+F9"));
    // The same key again (the dialog applied without a change) keeps the session.
    s->setChord(kF9);
    QCOMPARE(s->state(), State::Active);
    QTest::qWait(100);
    QCOMPARE(portal_->sessionsMade.size(), 1);
    QCOMPARE(portal_->binds, atCreation ? 0 : 1);
    QVERIFY(portal_->sessionsClosed.isEmpty());
  }

  void refusalFails_data() {
    QTest::addColumn<uint>("createCode");
    QTest::addColumn<uint>("bindCode");
    QTest::addColumn<bool>("bindError");
    QTest::addColumn<bool>("omitsOurs");
    QTest::addColumn<bool>("atCreation");
    QTest::addColumn<bool>("keyless");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("sessionMade");
    QTest::newRow("session cancelled")
        << 1u << 0u << false << false << false << false
        << QStringLiteral("refused to open a shortcuts session") << false;
    QTest::newRow("session failed") << 2u << 0u << false << false << false << false
                                    << QStringLiteral("could not open a session") << false;
    QTest::newRow("binding cancelled")
        << 0u << 1u << false << false << false << false << QStringLiteral("refused it") << true;
    QTest::newRow("binding failed") << 0u << 2u << false << false << false << false
                                    << QStringLiteral("could not bind it") << true;
    QTest::newRow("binding call refused")
        << 0u << 0u << true << false << false << false
        << QStringLiteral("the fake portal refuses the call") << true;
    QTest::newRow("bound without ours")
        << 0u << 0u << false << true << false << false << QStringLiteral("did not bind it") << true;
    QTest::newRow("no key with the session")
        << 0u << 0u << false << false << true << true << QStringLiteral("gave it no key") << true;
    QTest::newRow("no key from BindShortcuts")
        << 0u << 0u << false << false << false << true << QStringLiteral("gave it no key") << true;
  }

  void refusalFails() {
    QFETCH(uint, createCode);
    QFETCH(uint, bindCode);
    QFETCH(bool, bindError);
    QFETCH(bool, omitsOurs);
    QFETCH(bool, atCreation);
    QFETCH(bool, keyless);
    QFETCH(QString, detail);
    QFETCH(bool, sessionMade);
    portal_->createCode = createCode;
    portal_->bindCode = bindCode;
    portal_->bindError = bindError;
    portal_->bindOmitsOurs = omitsOurs;
    portal_->atCreation = atCreation;
    portal_->keyless = keyless;
    auto s = shortcut();
    QSignalSpy pressed(s.get(), &GlobalShortcut::activated);
    ask(*s, kF9);
    QCOMPARE(s->state(), State::Failed);
    QVERIFY2(s->detail().contains(detail), qPrintable(s->detail()));
    // A session the portal made for nothing is closed at once.
    if (sessionMade) {
      QCOMPARE(portal_->sessionsMade.size(), 1);
      QTRY_COMPARE(portal_->sessionsClosed, portal_->sessionsMade);
      portal_->activate(portal_->sessionsMade.first(), QStringLiteral("capture"),
                        clientBus().baseService());
      QTest::qWait(100);
      QCOMPARE(pressed.size(), 0);
    } else {
      QCOMPARE(portal_->binds, 0);
    }
  }

  // Only a press of our id in our session captures, once each.
  void pressCapturesOnce() {
    auto s = shortcut();
    QSignalSpy pressed(s.get(), &GlobalShortcut::activated);
    ask(*s, kF9);
    QCOMPARE(s->state(), State::Active);
    const QString ours = portal_->sessionsMade.first();
    const QString me = clientBus().baseService();
    portal_->activate(ours, QStringLiteral("another"), me);
    portal_->activate(kPath + QStringLiteral("/session/someone/else"), QStringLiteral("capture"),
                      me);
    portal_->activate(ours, QStringLiteral("capture"), me);
    QTRY_COMPARE(pressed.size(), 1);
    QTest::qWait(100);
    QCOMPARE(pressed.size(), 1);
  }

  // A new key closes the old session and binds in a new one; a press that still comes in
  // the old one does nothing. Letting go of the key, and the end, close the session held.
  void newKeyNewSession() {
    auto s = shortcut();
    QSignalSpy pressed(s.get(), &GlobalShortcut::activated);
    ask(*s, kF9);
    const QString first = portal_->sessionsMade.value(0);
    ask(*s, kF10);
    QCOMPARE(s->state(), State::Active);
    QCOMPARE(portal_->sessionsMade.size(), 2);
    const QString second = portal_->sessionsMade.value(1);
    QVERIFY(second != first);
    QTRY_COMPARE(portal_->sessionsClosed, QStringList{first});
    QCOMPARE(portal_->lastBindSession, second);
    QCOMPARE(
        portal_->lastBind.value(0).properties.value(QStringLiteral("preferred_trigger")).toString(),
        QStringLiteral("CTRL+ALT+SHIFT+F10"));
    const QString me = clientBus().baseService();
    portal_->activate(first, QStringLiteral("capture"), me);
    QTest::qWait(100);
    QCOMPARE(pressed.size(), 0);
    portal_->activate(second, QStringLiteral("capture"), me);
    QTRY_COMPARE(pressed.size(), 1);

    s->setChord(std::nullopt);
    QCOMPARE(s->state(), State::None);
    QTRY_COMPARE(portal_->sessionsClosed, (QStringList{first, second}));
    // The key's session has the key's name, the same in every run: KDE Plasma 5.27 keeps a
    // shortcut under that name after the session ends, with its key, and a session of
    // another name would find the key held by it.
    ask(*s, kF9);
    QCOMPARE(portal_->sessionsMade.size(), 3);
    QCOMPARE(portal_->sessionsMade.last(), first);
    s.reset();
    QTRY_COMPARE(portal_->sessionsClosed.size(), 3);
    QCOMPARE(portal_->sessionsClosed.last(), portal_->sessionsMade.last());
  }

  // The key changes before the portal has answered for a session: the request is closed,
  // and the session its late answer makes is closed too, not kept open for nothing.
  void sessionAnsweredLateIsClosed() {
    portal_->holdCreates = 1;
    auto s = shortcut();
    s->setChord(kF9);
    QTRY_COMPARE(portal_->held.size(), 1);
    ask(*s, kF10);
    QCOMPARE(s->state(), State::Active);
    QCOMPARE(portal_->requestsClosed.size(), 1);
    portal_->release();
    QTRY_COMPARE(portal_->sessionsClosed, QStringList{portal_->sessionsMade.value(0)});
    QCOMPARE(s->state(), State::Active);
    QCOMPARE(portal_->binds, 1);
    QCOMPARE(portal_->lastBindSession, portal_->sessionsMade.value(1));
  }

  // Without GlobalShortcuts (GNOME 43, the wlr backend) or without a portal at all, the
  // desktop's own keyboard settings are the way.
  // KDE Plasma 5.27's portal says a shortcut has the key asked for even where its daemon
  // gave it none, another shortcut having the key: the daemon's word decides.
  void kdeDaemonDecides_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("holder");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("detail");
    const QStringList kwin{QStringLiteral("kwin"), QStringLiteral("Window Close"),
                           QStringLiteral("KWin"), QStringLiteral("Close Window")};
    QTest::newRow("the key given") << QList<int>{0x0F000038} << kwin << State::Active << QString();
    QTest::newRow("no key, KWin has it")
        << QList<int>{0} << kwin << State::Taken << QStringLiteral("KWin: Close Window");
    QTest::newRow("no key, holder not known")
        << QList<int>{0} << QStringList() << State::Taken << QString();
  }

  void kdeDaemonDecides() {
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, holder);
    QFETCH(State, state);
    QFETCH(QString, detail);
    FakeKGlobalAccel daemon(portalBus());
    daemon.keys = keys;
    daemon.holder = holder;
    const QString path = QStringLiteral("/kglobalaccel");
    QVERIFY(portalBus().registerVirtualObject(path, &daemon));
    QVERIFY(portalBus().registerService(QStringLiteral("org.kde.kglobalaccel")));
    portal_->atCreation = true;
    auto s = shortcut();
    ask(*s, kF9);
    portalBus().unregisterService(QStringLiteral("org.kde.kglobalaccel"));
    portalBus().unregisterObject(path);
    QCOMPARE(s->state(), state);
    QCOMPARE(s->detail(), detail);
    // A program without an application id is the component named after its session.
    const QString session = portal_->sessionsMade.value(0);
    QCOMPARE(daemon.askedFor.value(0), session.mid(session.lastIndexOf(QLatin1Char('/')) + 1));
    QCOMPARE(daemon.askedFor.value(1), QStringLiteral("capture"));
    if (state == State::Taken) {
      QCOMPARE(daemon.askedKey, 0x0F000038);  // Ctrl+Alt+Shift+F9 in Qt's numbers
      QTRY_COMPARE(portal_->sessionsClosed, QStringList{session});
    } else {
      QVERIFY(portal_->sessionsClosed.isEmpty());
    }
  }

  void noInterfaceIsUnsupported_data() {
    QTest::addColumn<bool>("portalRuns");
    QTest::newRow("portal without GlobalShortcuts") << true;
    QTest::newRow("no portal on the bus") << false;
  }

  void noInterfaceIsUnsupported() {
    QFETCH(bool, portalRuns);
    portal_->hasShortcuts = false;
    if (!portalRuns) portalBus().unregisterService(kName);
    auto s = shortcut();
    ask(*s, kF9);
    QCOMPARE(s->state(), State::Unsupported);
    QVERIFY(portal_->sessionsMade.isEmpty());
    s->setChord(kF10);
    QCOMPARE(s->state(), State::Unsupported);
    s->setChord(std::nullopt);
    QCOMPARE(s->state(), State::None);
  }
};

QTEST_MAIN(PortalShortcut)
#include "tst_portalshortcut.moc"
