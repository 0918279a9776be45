/*
 * Turns the environment into a per-display key, a file name stem and, on POSIX, a checked runtime
 * folder, and sends a command over a Unix socket to a program already listening there. The key is
 * the input for the stem; the socket path is put together by the caller. Nothing is shared between
 * calls, and a failed step comes back as nullopt or false, so the caller can go on another way.
 */
#include "app/HandOver.h"

#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#endif

namespace tess {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string displayKeyFromEnvironment() {
  // ":0" and ":0.0" are one display; the screen number does not make another program.
  std::string x11 = env("DISPLAY");
  // The dot is looked for only after the last colon, so one in a host name stays: "my.host:0.1"
  // becomes "my.host:0".
  const std::size_t colon = x11.rfind(':');
  if (colon != std::string::npos) {
    const std::size_t dot = x11.find('.', colon);
    if (dot != std::string::npos) x11.resize(dot);
  }
  const std::string platform = env("QT_QPA_PLATFORM");
  const std::string wayland = env("WAYLAND_DISPLAY");
  // With QT_QPA_PLATFORM unset, a set DISPLAY wins even if WAYLAND_DISPLAY is set as well.
  const bool onWayland = platform.rfind("wayland", 0) == 0 || (platform.empty() && x11.empty());
  if (onWayland) return "wayland " + (wayland.empty() ? std::string("wayland-0") : wayland);
  return "x11 " + x11;
}

// Spaces, colons and slashes all become '_', so the result is a single path component: "x11 :0"
// gives "tessaron-x11__0".
std::string instanceFileStem(const std::string& key) {
  std::string out = "tessaron-";
  for (const char c : key) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    out += keep ? c : '_';
  }
  return out;
}

#ifndef _WIN32

std::optional<std::string> runtimeFolderFromEnvironment() {
  const std::string dir = env("XDG_RUNTIME_DIR");
  if (dir.empty() || dir[0] != '/') return std::nullopt;
  struct stat st {};
  // The mask takes in the set-id and sticky bits, so mode 01700 is turned down too.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0700)
    return std::nullopt;
  return dir;
}

bool handOverCommand(const std::string& socketPath, const std::string& command, int answerMs) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating zero; a longer one is refused, not cut short.
  if (socketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // No socket file, or one nobody listens on any more (ECONNREFUSED): no running program.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  // The listener runs as this user, as the running program checks of us.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
    return false;
  const std::string line = command + '\n';
  // MSG_NOSIGNAL turns a peer that has hung up into an error return; otherwise SIGPIPE could end
  // this process.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    return false;
  // The answer comes once the running program's event loop has taken the command.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
  std::string answer;
  while (answer.find('\n') == std::string::npos && answer.size() < 64) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // The deadline is fixed before the loop, so interrupted or partial reads don't extend the
    // wait. Stopping at 0 also keeps a negative timeout, which means no limit, from reaching poll.
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // closed without an answer
    answer.append(buf, static_cast<std::size_t>(n));
  }
  return answer.rfind("ok\n", 0) == 0;
}

#endif

}  // namespace tess
