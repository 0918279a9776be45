#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#ifndef _WIN32
#include "app/HandOver.h"
#endif
#ifdef __linux__
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace tess {

namespace {

// A command is one short line; anything else is dropped.
constexpr qint64 kMaxLine = 64;
constexpr int kClientTimeoutMs = 5000;

#ifdef _WIN32
QString fileSafe(const QString& s) {
  QString out;
  for (const QChar c : s)
    out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ||
                   c == QLatin1Char('.')
               ? c
               : QLatin1Char('_');
  return out;
}
#endif

#ifdef _WIN32
// The user a process runs as, or nothing when it cannot be asked.
std::vector<unsigned char> userOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool ok = size && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  if (!ok) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const DWORD length = GetLengthSid(sid);
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + length};
}
#endif

// Whether the peer of a connection runs as our user. The folder is ours alone already;
// this holds even where the runtime folder is a shared one. On Windows the pipe's access
// list admits our user only; the client's process is asked all the same.
bool sameUser(QLocalSocket* c) {
#ifdef _WIN32
  const auto pipe = reinterpret_cast<HANDLE>(c->socketDescriptor());
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(pipe, &pid)) return false;
  HANDLE client = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!client) return false;
  const std::vector<unsigned char> theirs = userOf(client);
  CloseHandle(client);
  return !theirs.empty() && theirs == userOf(GetCurrentProcess());
#elif defined(__linux__)
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(static_cast<int>(c->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) !=
      0)
    return false;
  return cred.uid == ::getuid();
#else
  (void)c;
  return true;
#endif
}

}  // namespace

QString SingleInstance::displayKey() {
#ifdef _WIN32
  // One program per logon session: a user logged on twice (a remote desktop beside the
  // console) has two desktops.
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return QStringLiteral("windows session %1").arg(session);
#else
  // The launcher computes it too, before Qt is loaded: one function for both.
  return QString::fromStdString(displayKeyFromEnvironment());
#endif
}

SingleInstance::SingleInstance(const QString& key) {
  // The user's runtime folder: $XDG_RUNTIME_DIR, or a 0700 folder of the user's that Qt
  // makes and checks.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
#ifdef _WIN32
  const QString base = dir + QStringLiteral("/tessaron-") + fileSafe(key);
#else
  // The name the launcher's hand-over (HandOver.h) connects to.
  const QString base =
      dir + QLatin1Char('/') + QString::fromStdString(instanceFileStem(key.toStdString()));
#endif
  lockPath_ = base + QStringLiteral(".lock");
#ifdef _WIN32
  // A named pipe, whose names all users share: the user's own name in it, and the access
  // list and the client check (sameUser) for the rest.
  socketPath_ = QStringLiteral("tessaron-%1-%2")
                    .arg(fileSafe(qEnvironmentVariable("USERNAME")), fileSafe(key));
#else
  socketPath_ = base + QStringLiteral(".socket");
#endif
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
}

SingleInstance::Role SingleInstance::claim(const QString& command) {
  lock_ = std::make_unique<QLockFile>(lockPath_);
  // Held for as long as the program runs: never stale by age, only when its process is
  // gone.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return Role::Primary;
  // A lock that names this very process was left by an earlier one that had the same
  // process id: Wine hands out the same small ids in every new session, Windows and Linux
  // reuse them too. It is stale, whatever QLockFile makes of a live process of our name.
  qint64 holder = 0;
  if (lock_->error() == QLockFile::LockFailedError &&
      lock_->getLockInfo(&holder, nullptr, nullptr) &&
      holder == QCoreApplication::applicationPid() && lock_->removeStaleLockFile() &&
      lock_->tryLock(0))
    return Role::Primary;
  if (lock_->error() != QLockFile::LockFailedError) {
    error_ = QStringLiteral(
                 "cannot make the lock file %1; running without checking for "
                 "another Tessaron")
                 .arg(lockPath_);
    lock_.reset();
    return Role::Primary;
  }
  // Another program holds it; it may be starting and not listening yet.
  if (handOver(command, 10000)) return Role::HandedOver;
  error_ = QStringLiteral("another Tessaron runs on this display but does not answer (%1)")
               .arg(socketPath_);
  return Role::Failed;
}

bool SingleInstance::sendOnce(const QString& command) {
  QLocalSocket s;
  s.connectToServer(socketPath_);
  if (!s.waitForConnected(1000)) return false;
  s.write(command.toUtf8() + '\n');
  if (!s.waitForBytesWritten(1000)) return false;
  // The answer comes once the running program's event loop has taken the command.
  QElapsedTimer t;
  t.start();
  while (!s.canReadLine() && t.elapsed() < kClientTimeoutMs)
    if (!s.waitForReadyRead(kClientTimeoutMs)) break;
  return s.canReadLine() && s.readLine(kMaxLine).trimmed() == "ok";
}

bool SingleInstance::handOver(const QString& command, int waitMs) {
  QElapsedTimer t;
  t.start();
  do {
    if (sendOnce(command)) return true;
    QThread::msleep(50);
  } while (t.elapsed() < waitMs);
  return false;
}

void SingleInstance::listen() {
  if (!lock_ || server_) return;
  // A socket left by a program that died: its lock was stale, so the socket is too.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    error_ = QStringLiteral("cannot listen on %1: %2").arg(socketPath_, server_->errorString());
    return;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
  while (QLocalSocket* c = server_->nextPendingConnection()) {
    connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
    if (!sameUser(c)) {
      c->abort();
      continue;
    }
    // A client that says nothing in time is dropped.
    QTimer::singleShot(kClientTimeoutMs, c, [c] { c->abort(); });
    connect(c, &QLocalSocket::readyRead, c, [this, c] {
      if (!c->canReadLine()) {
        if (c->bytesAvailable() > kMaxLine) c->abort();
        return;
      }
      const QString command = QString::fromUtf8(c->readLine(kMaxLine).trimmed());
      if (command != QLatin1String("show") && command != QLatin1String("capture")) {
        c->abort();
        return;
      }
      c->write("ok\n");
      c->flush();
      c->disconnectFromServer();
      if (onCommand) onCommand(command);
    });
  }
}

}  // namespace tess
