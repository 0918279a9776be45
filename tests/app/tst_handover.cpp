// The launcher's hand-over (plain POSIX, app/HandOver) against the running program's side
// (SingleInstance's QLocalServer): the same socket, the same line, and no hand-over to
// anything but a live program.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "app/HandOver.h"
#include "app/SingleInstance.h"

using tess::SingleInstance;

namespace {

// A listening AF_UNIX socket at `path`, as a program that is not ours (or one that died
// before closing it) leaves it.
int listenAt(const QString& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  std::memcpy(addr.sun_path, p.constData(), static_cast<std::size_t>(p.size()) + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs the hand-over on a thread while this one runs the program's event loop.
bool handOverWhileServing(const QString& socket, const std::string& command, int answerMs) {
  std::atomic<bool> done{false};
  bool result = false;
  std::thread sender([&] {
    result = tess::handOverCommand(socket.toStdString(), command, answerMs);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sender.join();
  return result;
}

}  // namespace

class TestHandOver : public QObject {
  Q_OBJECT

  QTemporaryDir runtime_;

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    QVERIFY(::chmod(QFile::encodeName(runtime_.path()).constData(), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
  }

  void displayKey_data() {
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QString>("key");
    QTest::newRow("x11") << QByteArray(":0") << QByteArray() << QByteArray() << "x11 :0";
    QTest::newRow("screen number")
        << QByteArray(":1.0") << QByteArray() << QByteArray() << "x11 :1";
    QTest::newRow("remote") << QByteArray("host.lan:10.1") << QByteArray() << QByteArray()
                            << "x11 host.lan:10";
    QTest::newRow("xwayland, xcb")
        << QByteArray(":0") << QByteArray("xcb") << QByteArray("wayland-1") << "x11 :0";
    QTest::newRow("wayland asked") << QByteArray(":0") << QByteArray("wayland")
                                   << QByteArray("wayland-1") << "wayland wayland-1";
    QTest::newRow("wayland, no X")
        << QByteArray() << QByteArray() << QByteArray() << "wayland wayland-0";
  }

  // The launcher and the program name one socket: same key, same folder, same file.
  void displayKey() {
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, wayland);
    QFETCH(QString, key);
    const auto set = [](const char* name, const QByteArray& v) {
      if (v.isNull())
        qunsetenv(name);
      else
        qputenv(name, v);
    };
    set("DISPLAY", display);
    set("QT_QPA_PLATFORM", platform);
    set("WAYLAND_DISPLAY", wayland);
    QCOMPARE(SingleInstance::displayKey(), key);
    const std::optional<std::string> dir = tess::runtimeFolderFromEnvironment();
    QVERIFY(dir);
    const std::string launcher =
        *dir + '/' + tess::instanceFileStem(tess::displayKeyFromEnvironment()) + ".socket";
    SingleInstance program(SingleInstance::displayKey());
    QCOMPARE(QFileInfo(program.socketPath()).absoluteFilePath(),
             QFileInfo(QString::fromStdString(launcher)).absoluteFilePath());
  }

  // A runtime folder Qt would not use is not used: the program decides then.
  void runtimeFolderOnlyWhereQtUsesIt() {
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
    for (const QByteArray& dir : {QFile::encodeName(open.path()), QByteArray("relative/dir"),
                                  QByteArray(""), QFile::encodeName(open.path() + "/none")}) {
      qputenv("XDG_RUNTIME_DIR", dir);
      QVERIFY2(!tess::runtimeFolderFromEnvironment(), dir.constData());
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    QCOMPARE(tess::runtimeFolderFromEnvironment(), std::optional(runtime_.path().toStdString()));
  }

  void handsOverToTheRunningProgram_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("show") << "show";
    QTest::newRow("capture") << "capture";
  }

  void handsOverToTheRunningProgram() {
    QFETCH(QString, command);
    SingleInstance program(QStringLiteral("test handover"));
    QCOMPARE(program.claim(QStringLiteral("show")), SingleInstance::Role::Primary);
    QStringList got;
    program.onCommand = [&got](const QString& c) { got << c; };
    program.listen();
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    QVERIFY(handOverWhileServing(program.socketPath(), command.toStdString(), 5000));
    QTRY_COMPARE(got, QStringList{command});
  }

  // Nothing but a running program's "ok" counts as handed over; the launcher then starts
  // the program, which takes over what a dead one left.
  void nobodyAnswers_data() {
    QTest::addColumn<QString>("listener");
    QTest::newRow("no socket") << "none";
    QTest::newRow("socket of a program that died") << "stale";
    QTest::newRow("closes without an answer") << "close";
    QTest::newRow("answers something else") << "no";
    QTest::newRow("answers nothing in time") << "silent";
  }

  void nobodyAnswers() {
    QFETCH(QString, listener);
    const QString path = runtime_.filePath(QStringLiteral("nobody.socket"));
    ::unlink(QFile::encodeName(path).constData());
    int fd = -1;
    if (listener != QLatin1String("none")) {
      fd = listenAt(path);
      QVERIFY(fd >= 0);
    }
    if (listener == QLatin1String("stale")) {
      ::close(fd);  // the file stays; connecting to it is refused
      fd = -1;
    }
    std::thread peer;
    if (fd >= 0)
      peer = std::thread([fd, listener] {
        const int c = ::accept(fd, nullptr, nullptr);
        char line[64];
        (void)::recv(c, line, sizeof line, 0);
        if (listener == QLatin1String("no")) (void)::send(c, "no\n", 3, MSG_NOSIGNAL);
        if (listener == QLatin1String("silent")) ::usleep(600 * 1000);
        ::close(c);
      });
    QVERIFY(!tess::handOverCommand(path.toStdString(), "capture", 300));
    if (peer.joinable()) peer.join();
    if (fd >= 0) ::close(fd);
  }

  // A program that died left its socket (and its lock, which names a process that is gone):
  // the next start is the program, and later starts hand over to it.
  void aDeadProgramsSocketIsTakenOver() {
    SingleInstance program(QStringLiteral("test takeover"));
    const int stale = listenAt(program.socketPath());
    QVERIFY(stale >= 0);
    ::close(stale);
    QVERIFY(QFileInfo::exists(program.socketPath()));
    QVERIFY(!tess::handOverCommand(program.socketPath().toStdString(), "capture", 1000));
    QCOMPARE(program.claim(QStringLiteral("capture")), SingleInstance::Role::Primary);
    QStringList got;
    program.onCommand = [&got](const QString& c) { got << c; };
    program.listen();
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    QVERIFY(handOverWhileServing(program.socketPath(), "capture", 5000));
    QTRY_COMPARE(got, QStringList{QStringLiteral("capture")});
  }
};

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
