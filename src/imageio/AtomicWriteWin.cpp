// writeFileAtomically on Windows: the steps of AtomicWrite.cpp with Win32 calls. A hidden
// temporary file next to the target, FlushFileBuffers, then MoveFileExW over the target.
// Paths are UTF-8 here and UTF-16 for Windows. Saving C:\Bilder\Schnitt.png writes
// C:\Bilder\.Schnitt.png.k3x9q0ab.tmp first; messages name the path as it was given.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "imageio/AtomicWrite.h"

namespace tess {
namespace {

// Empty for bytes that are not UTF-8: a name we cannot convert is a name we cannot save.
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                    static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(),
                      n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// Windows' own text for the rarer errors, without its trailing ".\r\n".
std::string systemMessage(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = n > 0 && text ? narrow(std::wstring(text, n)) : std::string();
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "Windows error " + std::to_string(err) : s;
}

DWORD attributesOf(const std::wstring& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

std::string causeOf(DWORD err, const std::string& dir, const std::wstring& wdir) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: {
      // Windows says "path not found" for a missing folder and for a file in its place.
      const DWORD a = attributesOf(wdir);
      if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
        return "\"" + dir + "\" is not a folder";
      return "the folder \"" + dir + "\" does not exist";
    }
    case ERROR_ACCESS_DENIED:
      return "no permission to write in the folder \"" + dir + "\"";
    case ERROR_WRITE_PROTECT:
      return "the folder \"" + dir + "\" is on a read-only drive";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "the disk is full";
    case ERROR_FILE_TOO_LARGE:
      return "the file is larger than the system allows";
    case ERROR_FILENAME_EXCED_RANGE:
      return "the file name is too long";
    case ERROR_INVALID_NAME:
      return "the file name is not allowed on Windows";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "another program is using the file";
    default:
      return systemMessage(err);
  }
}

std::wstring randomSuffix() {
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof kChars / sizeof kChars[0] - 2);
  std::wstring s(8, L' ');
  for (wchar_t& c : s) c = kChars[pick(rng)];
  return s;
}

// Owns the temporary file until it has been moved into place; otherwise removes it.
struct TempFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;
  bool committed = false;

  ~TempFile() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!path.empty() && !committed) DeleteFileW(path.c_str());
  }
};

// The file a symbolic link at path points to, as "\\?\C:\..." (what MoveFileExW accepts);
// path itself for anything else.
std::wstring resolvedTarget(const std::wstring& path) {
  const DWORD a = attributesOf(path);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  const HANDLE h =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring real(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), 0);
  if (n >= real.size()) {
    real.resize(n);
    n = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), 0);
  }
  CloseHandle(h);
  if (n == 0 || n >= real.size()) return path;
  real.resize(n);
  return real;
}

}  // namespace

void writeFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::wstring wpath = widen(path);
  if (wpath.empty())
    throwSaveError(path, path.empty() ? "the file name is empty" : "the name is not valid UTF-8");

  // Replace what a symbolic link points to, not the link, as on Linux.
  const std::wstring target = resolvedTarget(wpath);
  // Both separators count, and "C:cut.png" is cut.png in drive C's current folder.
  std::size_t cut = target.find_last_of(L"/\\");
  cut = cut != std::wstring::npos ? cut + 1 : target.size() >= 2 && target[1] == L':' ? 2 : 0;
  const std::wstring wprefix = target.substr(0, cut);  // ends in a separator, or "C:", or ""
  const std::wstring wname = target.substr(cut);
  if (wname.empty()) throwSaveError(path, "the file name is empty");
  // The folder as messages name it: "C:\Bilder", "C:\", "." for the current one.
  std::wstring wdir = wprefix;
  if (wdir.size() > 1 && (wdir.back() == L'\\' || wdir.back() == L'/') &&
      wdir[wdir.size() - 2] != L':' && wdir[wdir.size() - 2] != L'\\' &&
      wdir[wdir.size() - 2] != L'/')
    wdir.pop_back();
  const std::string dir = wdir.empty() ? "." : narrow(wdir);
  if (wdir.empty()) wdir = L".";

  const DWORD attrs = attributesOf(target);
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  if (exists && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    throwSaveError(path, "a folder of that name already exists");
  // MoveFileExW would refuse with "access denied"; say what is really in the way.
  if (exists && (attrs & FILE_ATTRIBUTE_READONLY))
    throwSaveError(path, "the existing file is read-only");

  // 200 UTF-16 units of the name keep the temporary name under the 255 a folder allows;
  // a cut between the two halves of a surrogate pair would make an invalid name.
  std::wstring stem = wname.substr(0, 200);
  if (stem.size() == 200 && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
  TempFile tmp;
  for (int attempt = 0; tmp.handle == INVALID_HANDLE_VALUE; ++attempt) {
    tmp.path = wprefix + L"." + stem + L"." + randomSuffix() + L".tmp";
    tmp.handle = CreateFileW(tmp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (tmp.handle == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      tmp.path.clear();  // not ours: nothing to remove
      if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt >= 100)
        throwSaveError(path, causeOf(err, dir, wdir));
    }
  }

  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(tmp.handle, p, chunk, &written, nullptr))
      throwSaveError(path, causeOf(GetLastError(), dir, wdir));
    if (written == 0) throwSaveError(path, causeOf(ERROR_WRITE_FAULT, dir, wdir));
    p += written;
    size -= written;
  }
  // The data must be on disk before the name points at it (see AtomicWrite.cpp).
  if (!FlushFileBuffers(tmp.handle)) throwSaveError(path, causeOf(GetLastError(), dir, wdir));
  const HANDLE h = tmp.handle;
  tmp.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) throwSaveError(path, causeOf(GetLastError(), dir, wdir));

  // The temporary file was hidden; the saved one looks like the file it replaces (hidden,
  // archive, ...) or like any new file.
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD wanted = exists ? attrs & kept : FILE_ATTRIBUTE_ARCHIVE;
  (void)SetFileAttributesW(tmp.path.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL);

  // WRITE_THROUGH: return only once the rename is on disk, like the folder fsync on Linux.
  if (!MoveFileExW(tmp.path.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    // The folder took the temporary file, so "access denied" is about the file in the way:
    // most often another program holds it open (an image viewer showing it).
    if (err == ERROR_ACCESS_DENIED && exists)
      throwSaveError(path,
                     "the existing file cannot be replaced (another program may have it open)");
    throwSaveError(path, causeOf(err, dir, wdir));
  }
  tmp.committed = true;
}

}  // namespace tess

#endif  // _WIN32
