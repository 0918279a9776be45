// `tessaron` as people start it, from a menu or a key bound to `tessaron --capture`. With a
// Tessaron already running on this display, a start only hands its command over and exits:
// done here, with nothing of Qt loaded, it costs a few milliseconds, where loading and
// relocating Qt's libraries (some sixty with what they pull in) and making a
// QCoreApplication first took tens of milliseconds, more on a busy machine, which a key
// press waits for. Otherwise it becomes the program (main.cpp): it execs it from
// TESSARON_PROGRAM_FROM_BIN, relative to its own folder, with the same arguments and
// name; the program takes the lock, or hands over the way it always has.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/HandOver.h"

namespace {

// The running program answers once its event loop has taken the command; one busy with a
// capture takes a moment.
constexpr int kAnswerMs = 5000;

std::string programPath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<std::size_t>(n));
  dir.resize(dir.rfind('/') + 1);
  return dir + TESSARON_PROGRAM_FROM_BIN;
}

}  // namespace

int main(int argc, char** argv) {
  // Only a plain start ("show") and --capture are handed over here; everything else (--help,
  // Qt's options, a mistake) is the program's to read.
  const char* command = nullptr;
  if (argc == 1)
    command = "show";
  else if (argc == 2 && std::strcmp(argv[1], "--capture") == 0)
    command = "capture";
  if (command) {
    if (const std::optional<std::string> dir = tess::runtimeFolderFromEnvironment()) {
      const std::string socket =
          *dir + '/' + tess::instanceFileStem(tess::displayKeyFromEnvironment()) + ".socket";
      if (tess::handOverCommand(socket, command, kAnswerMs)) return 0;
    }
  }
  // No running program answered: this start becomes it (or, if one is starting up and not
  // listening yet, the program's own hand-over waits for it).
  const std::string program = programPath();
  if (!program.empty()) ::execv(program.c_str(), argv);
  std::fprintf(stderr, "tessaron: cannot start %s: %s\n",
               program.empty() ? "the program" : program.c_str(), std::strerror(errno));
  return 1;
}
