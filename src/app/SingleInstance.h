#pragma once
// One running program per user and display. The first start owns a lock file and listens
// on a local socket, both in the user's runtime folder; a later start finds the lock taken,
// sends its command ("show" or "capture") over the socket and exits. A lock left by a
// program that died (SIGKILL, a crash) is taken over: the lock names its process, and a
// process that is gone holds nothing.
//
// Why a local socket and not D-Bus: it needs no session bus (a bare X session, a kiosk, the
// tests' virtual screens have none), and the runtime folder is the user's own (0700), so
// nobody else can reach it; the peer's user id is checked all the same.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tess {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role { Primary, HandedOver, Failed };

  // `key` names the display ("x11 :0", "wayland wayland-0"): one program per display.
  explicit SingleInstance(const QString& key);
  ~SingleInstance() override;

  // Becomes the running program (takes the lock), or hands `command` to the one that is.
  // Needs a QCoreApplication. On Failed, error() says why; Primary with an error() means
  // the lock could not be made at all (an unwritable runtime folder): the program runs
  // on its own.
  Role claim(const QString& command);
  // The running program starts taking commands (under the QApplication that runs it).
  void listen();
  QString error() const { return error_; }

  // The running program's side: called with each command a later start sends.
  std::function<void(const QString&)> onCommand;

  // The folder and names used, for the tests.
  QString socketPath() const { return socketPath_; }

  // The display the program runs on, from the environment, for the key.
  static QString displayKey();

 private:
  bool handOver(const QString& command, int waitMs);
  bool sendOnce(const QString& command);
  void accept();

  QString socketPath_;
  QString lockPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  QString error_;
};

}  // namespace tess
