#include "imageio/AtomicWrite.h"

// Windows: AtomicWriteWin.cpp; throwSaveError below is shared.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>
#endif

#include "imageio/SaveError.h"

namespace tess {
#ifndef _WIN32
namespace {

std::string causeOf(int err, const std::string& dir) {
  switch (err) {
    case ENOENT:
      return "the folder \"" + dir + "\" does not exist";
    case ENOTDIR:
      return "\"" + dir + "\" is not a folder";
    case EACCES:
    case EPERM:
      return "no permission to write in the folder \"" + dir + "\"";
    case EROFS:
      return "the folder \"" + dir + "\" is on a read-only drive";
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file is larger than the system allows";
    case ENAMETOOLONG:
      return "the file name is too long";
    default:
      return std::error_code(err, std::generic_category()).message();
  }
}

std::string randomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string s(8, ' ');
  for (char& c : s) c = kChars[pick(rng)];
  return s;
}

// Owns the temporary file until it has been renamed into place; otherwise removes it.
struct TempFile {
  int fd = -1;
  std::string path;
  bool committed = false;

  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty() && !committed) ::unlink(path.c_str());
  }
};

}  // namespace
#endif

void throwSaveError(const std::string& path, const std::string& cause) {
  throw SaveError("Could not save \"" + path + "\": " + cause + ".");
}

#ifndef _WIN32
void writeFileAtomically(const std::string& path, const void* data, std::size_t size) {
  // Replace what a symlink points to, not the link: the user picked that name to update
  // the file behind it.
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }

  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) throwSaveError(path, "the file name is empty");

  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throwSaveError(path, "a folder of that name already exists");
  // rename() would happily replace a file the user made read-only; refuse as editors do.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    throwSaveError(path, "the existing file is read-only");

  // Hidden, and short enough for NAME_MAX even when the target name is at the limit.
  TempFile tmp;
  for (int attempt = 0; tmp.fd < 0; ++attempt) {
    tmp.path = dir + "/." + name.substr(0, 200) + "." + randomSuffix() + ".tmp";
    // 0666 so the umask decides, as for any new file.
    tmp.fd = ::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (tmp.fd < 0) {
      const int err = errno;
      tmp.path.clear();  // not ours: nothing to remove
      if (err != EEXIST || attempt >= 100) throwSaveError(path, causeOf(err, dir));
    }
  }

  if (exists) (void)::fchmod(tmp.fd, st.st_mode & 07777);

  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(tmp.fd, p, std::min<std::size_t>(size, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwSaveError(path, causeOf(errno, dir));
    }
    if (n == 0) throwSaveError(path, causeOf(EIO, dir));
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  // The data must be on disk before the name points at it, or a crash could leave an
  // empty file where the old one was.
  if (::fsync(tmp.fd) != 0) throwSaveError(path, causeOf(errno, dir));
  const int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) throwSaveError(path, causeOf(errno, dir));

  if (::rename(tmp.path.c_str(), target.c_str()) != 0) throwSaveError(path, causeOf(errno, dir));
  tmp.committed = true;

  // Make the rename itself durable; the file is already complete, so this is best effort.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
}
#endif

}  // namespace tess
