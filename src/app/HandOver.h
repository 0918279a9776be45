#pragma once
// The names one program per user and display goes by, and a later start's hand-over to the
// running program, in plain C++ and POSIX: the launcher (launcher.cpp) hands a command over
// before anything of Qt is loaded, which is most of a start's time. The running program's
// side is SingleInstance (a QLocalServer on the same socket); its wire format is one line
// ("show\n" or "capture\n") answered by "ok\n" once the running program has taken it.

#include <optional>
#include <string>

namespace tess {

// "x11 :0" or "wayland wayland-0", from the environment Qt will read: one program per
// display. POSIX only (Windows names its logon session, see SingleInstance).
std::string displayKeyFromEnvironment();

// "tessaron-<key>" with what a file name cannot hold made '_': the lock's, the socket's
// and the Windows pipe's name.
std::string instanceFileStem(const std::string& key);

#ifndef _WIN32
// The runtime folder where it is the one Qt's QStandardPaths::RuntimeLocation names too:
// $XDG_RUNTIME_DIR when it is a folder of this user's, 0700. Otherwise nothing, and the
// caller leaves the hand-over to the program, which asks Qt.
std::optional<std::string> runtimeFolderFromEnvironment();

// Sends `command` to the program listening on `socketPath` and waits up to `answerMs` for
// its "ok". True only on that answer from a peer of this user; false when nobody listens
// (no socket, a socket left by a program that died), on any other answer, or on time out.
bool handOverCommand(const std::string& socketPath, const std::string& command, int answerMs);
#endif

}  // namespace tess
