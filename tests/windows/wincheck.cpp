// The Qt-free Windows code run for real (under Wine in scripts/windows-check):
//   wincheck.exe PICTURE.ppm SCRATCH [--as-root]
// 1. The GDI reader reads the screen, which shows PICTURE (a binary PPM the size of the
//    screen): every pixel must come back exactly, as 0xFFRRGGBB.
// 2. writeFileAtomically against the folder SCRATCH: each failure leaves the folder as it
//    was and names the cause; a success leaves exactly the new bytes and no temporary file.
// 3. WinDock against a recording SHAppBarMessage and the stub <QWidget> of windows-check:
//    the appbar rectangle in device pixels, and the order of the messages.
// One line per check, "ok: ..." or "FAIL: ..."; the exit status is the number of failures.

// <shellapi.h> uses the types <windows.h> declares, so it must come second.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imageio/AtomicWrite.h"
#include "imageio/SaveError.h"
#include "platform/ScreenSource.h"
#include "platform/windows/GdiRead.h"
#include "platform/windows/WinDock.h"
#include "platform/windows/WinHotKey.h"

// WinDock calls the shell through this import slot; defining it here (shell32 is not
// linked) puts the recorder below in the shell's place.
namespace {
struct AppBarCall {
  DWORD message;
  RECT rc;
  HWND window;
};
std::vector<AppBarCall> appBarCalls;
// Rows a task bar already takes at the top edge, as the shell answers ABM_QUERYPOS.
LONG barsAbove = 0;
UINT_PTR WINAPI recordAppBar(DWORD message, PAPPBARDATA d) {
  if (message == ABM_QUERYPOS && d->rc.top < barsAbove) {
    d->rc.bottom += barsAbove - d->rc.top;
    d->rc.top = barsAbove;
  }
  appBarCalls.push_back({message, d->rc, d->hWnd});
  return TRUE;
}
}  // namespace
extern "C" {
UINT_PTR(WINAPI* __imp_SHAppBarMessage)(DWORD, PAPPBARDATA) = recordAppBar;
}

// The stub <QWidget> declares these; the values are the window the dock is given.
namespace {
int widgetWidth = 0;
double widgetScale = 1.0;
unsigned long long widgetWindow = 0x1234;
}  // namespace
unsigned long long QWidget::winId() const { return widgetWindow; }
int QWidget::width() const { return widgetWidth; }
double QWidget::devicePixelRatioF() const { return widgetScale; }

namespace {

int failures = 0;

void check(bool ok, const std::string& what, const std::string& detail = {}) {
  if (!ok) ++failures;
  std::printf("%s: %s%s%s\n", ok ? "ok" : "FAIL", what.c_str(), detail.empty() ? "" : " - ",
              detail.c_str());
  std::fflush(stdout);
}

std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// Whole file, or "<missing>" so that a comparison with real bytes fails.
std::string readFile(const std::string& path) {
  const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(h);
  return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  const HANDLE h =
      CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                  n == bytes.size();
  CloseHandle(h);
  return ok;
}

// Names in a folder, sorted, hidden ones included (the temporary file is hidden).
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW f;
  const HANDLE h = FindFirstFileW(wide(dir + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring n = f.cFileName;
    if (n != L"." && n != L"..") names.push_back(utf8(n));
  } while (FindNextFileW(h, &f));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
  return "[" + s + "]";
}

// --- the screen reader ---------------------------------------------------------------------

struct Ppm {
  int w = 0, h = 0;
  std::string rgb;  // w * h * 3 bytes
};

// Binary PPM as PIL writes it: "P6\n<w> <h>\n255\n" and the samples.
bool readPpm(const std::string& path, Ppm& out) {
  const std::string bytes = readFile(path);
  int maxval = 0, used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &out.w, &out.h, &maxval, &used) != 3 ||
      maxval != 255)
    return false;
  out.rgb = bytes.substr(static_cast<std::size_t>(used) + 1);
  return out.w > 0 && out.h > 0 && out.rgb.size() == std::size_t(out.w) * out.h * 3;
}

void checkScreen(const std::string& picturePath) {
  Ppm pic;
  if (!readPpm(picturePath, pic)) {
    check(false, "screen: read the expected picture", picturePath);
    return;
  }
  // Wine reads the screen from its own desktop, which its desktop process paints black
  // over the X root; so the picture is shown in a topmost window over the whole screen.
  static const Ppm* shown = nullptr;
  shown = &pic;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != WM_PAINT) return DefWindowProcW(w, m, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    std::vector<unsigned char> bgr(std::size_t(shown->w) * shown->h * 4);
    for (std::size_t i = 0; i < std::size_t(shown->w) * shown->h; ++i) {
      bgr[i * 4] = static_cast<unsigned char>(shown->rgb[i * 3 + 2]);
      bgr[i * 4 + 1] = static_cast<unsigned char>(shown->rgb[i * 3 + 1]);
      bgr[i * 4 + 2] = static_cast<unsigned char>(shown->rgb[i * 3]);
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = shown->w;
    bi.bmiHeader.biHeight = -shown->h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, shown->w, shown->h, 0, 0, 0, shown->h, bgr.data(), &bi,
                      DIB_RGB_COLORS);
    EndPaint(w, &ps);
    return 0;
  };
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"wincheck-picture";
  RegisterClassW(&wc);
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0,
                      pic.w, pic.h, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  // Let the window reach the screen: messages handled for half a second.
  for (DWORD start = GetTickCount(); GetTickCount() - start < 500;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }

  tess::Raster r;
  try {
    // The primary monitor, as Qt gives it: from (0, 0), its size in device pixels.
    tess::readDesktop(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), r);
  } catch (const std::exception& e) {
    check(false, "screen: readDesktop", e.what());
    return;
  }
  DestroyWindow(window);
  char size[96];
  std::snprintf(size, sizeof size, "read %dx%d, the screen shows %dx%d", r.width(), r.height(),
                pic.w, pic.h);
  check(r.width() == pic.w && r.height() == pic.h, "screen: size", size);
  if (r.width() != pic.w || r.height() != pic.h) return;

  long wrong = 0;
  char first[128] = "";
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      const auto* s =
          reinterpret_cast<const unsigned char*>(pic.rgb.data()) + (std::size_t(y) * pic.w + x) * 3;
      const tess::Pixel want = tess::rgb(s[0], s[1], s[2]);
      if (r.at(x, y) != want && wrong++ == 0)
        std::snprintf(first, sizeof first, "first at (%d, %d): read %08X, expected %08X", x, y,
                      static_cast<unsigned>(r.at(x, y)), static_cast<unsigned>(want));
    }
  check(wrong == 0, "screen: every pixel exact, alpha opaque",
        wrong ? std::to_string(wrong) + " differ, " + first : std::string());
}

// --- the atomic save -----------------------------------------------------------------------

// Bytes no picture starts with, NUL and 0xFF included, so any rewrite or truncation shows.
const std::string kOld = std::string("old picture\0\x01\x02\xff", 15);

std::string newBytes() {
  std::mt19937 rng(7);
  std::string s(300000, '\0');  // several writes' worth on any buffering
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The message writeFileAtomically throws, "" when it succeeds.
std::string save(const std::string& path, const std::string& bytes) {
  try {
    tess::writeFileAtomically(path, bytes.data(), bytes.size());
  } catch (const tess::SaveError& e) {
    return e.what();
  }
  return {};
}

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

struct FailureCase {
  const char* name;
  std::function<bool(const std::string& dir)> setUp;  // false: cannot be shown here
  const char* target;                                 // relative to the case's folder
  const char* cause;                                  // part of the message
  std::function<void(const std::string& dir)> tearDown;
};

void checkSave(const std::string& scratch, bool asRoot) {
  HANDLE held = INVALID_HANDLE_VALUE;
  const FailureCase cases[] = {
      {"missing folder", nullptr, "gone\\cut.png", "does not exist", nullptr},
      {"a file where a folder should be", nullptr, "cut.png\\cut.png", "is not a folder", nullptr},
      {"a folder of that name",
       [](const std::string& d) {
         return CreateDirectoryW(wide(d + "\\cut.bmp").c_str(), nullptr) &&
                writeFile(d + "\\cut.bmp\\inside.txt", "keep");
       },
       "cut.bmp", "a folder of that name already exists", nullptr},
      {"read-only existing file",
       [](const std::string& d) {
         return SetFileAttributesW(wide(d + "\\cut.png").c_str(), FILE_ATTRIBUTE_READONLY) != 0;
       },
       "cut.png", "the existing file is read-only",
       [](const std::string& d) {
         SetFileAttributesW(wide(d + "\\cut.png").c_str(), FILE_ATTRIBUTE_NORMAL);
       }},
      // Wine turns the folder's read-only attribute into mode 0555, which root ignores.
      {"folder without write permission",
       [asRoot](const std::string& d) {
         return !asRoot && SetFileAttributesW(wide(d).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
       },
       "new.png", "no permission to write in the folder",
       [](const std::string& d) { SetFileAttributesW(wide(d).c_str(), FILE_ATTRIBUTE_NORMAL); }},
      {"a character Windows does not allow", nullptr, "cut?.png",
       "the file name is not allowed on Windows", nullptr},
      {"target open in another program without sharing",
       [&held](const std::string& d) {
         held = CreateFileW(wide(d + "\\cut.png").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
         return held != INVALID_HANDLE_VALUE;
       },
       "cut.png", "the existing file cannot be replaced (another program may have it open)",
       [&held](const std::string&) {
         CloseHandle(held);
         held = INVALID_HANDLE_VALUE;
       }},
  };

  int n = 0;
  for (const FailureCase& c : cases) {
    const std::string dir = scratch + "\\fail" + std::to_string(++n);
    CreateDirectoryW(wide(dir).c_str(), nullptr);
    writeFile(dir + "\\cut.png", kOld);
    const std::string what = std::string("save fails: ") + c.name;
    if (c.setUp && !c.setUp(dir)) {
      std::printf("skipped: %s (%s)\n", what.c_str(),
                  asRoot ? "running as root, who may write anyway" : "cannot set it up here");
      continue;
    }
    const auto before = listDir(dir);
    const std::string path = dir + "\\" + c.target;
    const std::string msg = save(path, newBytes());
    if (c.tearDown) c.tearDown(dir);
    check(contains(msg, "Could not save \"" + path + "\": ") && contains(msg, c.cause), what,
          msg.empty() ? "it succeeded" : msg);
    const auto after = listDir(dir);
    check(after == before && readFile(dir + "\\cut.png") == kOld,
          what + ": the folder is as it was", join(before) + " -> " + join(after));
  }

  // Success: the old file replaced byte for byte, nothing else left, not hidden like the
  // temporary file was; a name outside ASCII arrives as the same name.
  const std::string dir = scratch + "\\ok";
  CreateDirectoryW(wide(dir).c_str(), nullptr);
  const std::string bytes = newBytes();
  for (const std::string name : {"cut.png", "Schnitt \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.png"}) {
    writeFile(dir + "\\" + name, kOld);
    const std::string msg = save(dir + "\\" + name, bytes);
    check(msg.empty() && readFile(dir + "\\" + name) == bytes,
          "save replaces " + name + " with exactly the new bytes", msg);
    const auto names = listDir(dir);
    check(names == std::vector<std::string>{name}, "save of " + name + " leaves only it",
          join(names));
    const DWORD a = GetFileAttributesW(wide(dir + "\\" + name).c_str());
    check(a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_HIDDEN),
          "saved " + name + " is not hidden", std::to_string(a));
    DeleteFileW(wide(dir + "\\" + name).c_str());
  }
  // Forward slashes as Qt's file dialog gives them, into a new file.
  std::string slashed = dir + "/new.bmp";
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string msg = save(slashed, bytes);
  check(msg.empty() && readFile(dir + "\\new.bmp") == bytes &&
            listDir(dir) == std::vector<std::string>{"new.bmp"},
        "save to a path with forward slashes", msg + " " + join(listDir(dir)));
}

// --- the appbar ----------------------------------------------------------------------------

std::string describe(const std::vector<AppBarCall>& calls) {
  std::string s;
  for (const AppBarCall& c : calls) {
    const char* names[] = {"NEW", "REMOVE", "QUERYPOS", "SETPOS"};
    s += (s.empty() ? "" : " ") +
         (c.message < 4                       ? names[c.message]
          : c.message == ABM_ACTIVATE         ? "ACTIVATE"
          : c.message == ABM_WINDOWPOSCHANGED ? "WINDOWPOSCHANGED"
                                              : std::to_string(c.message)) +
         "(" + std::to_string(c.rc.left) + "," + std::to_string(c.rc.top) + "," +
         std::to_string(c.rc.right) + "," + std::to_string(c.rc.bottom) + ")";
  }
  return s;
}

void checkDock() {
  // Logical width, scale, device height -> the rectangle the shell gets.
  const struct {
    int width;
    double scale;
    int height;
    LONG right;
  } cases[] = {
      {1001, 1.0, 32, 1001},
      {1001, 1.5, 48, 1502},  // 1501.5 rounds up, as the strip's height
                              // does
      {1001, 1.25, 40, 1251},
      {800, 2.0, 64, 1600},
      {683, 1.75, 56, 1195},  // 1195.25
  };
  for (const auto& c : cases) {
    widgetWidth = c.width;
    widgetScale = c.scale;
    appBarCalls.clear();
    QWidget window;
    {
      tess::WinDock dock;
      dock.dock(&window, c.height);
    }
    const std::string label = "dock: width " + std::to_string(c.width) + " at scale " +
                              std::to_string(c.scale).substr(0, 4) + " -> appbar ";
    const bool ok = appBarCalls.size() == 5 && appBarCalls[0].message == ABM_NEW &&
                    appBarCalls[1].message == ABM_ACTIVATE &&
                    appBarCalls[2].message == ABM_QUERYPOS &&
                    appBarCalls[3].message == ABM_SETPOS && appBarCalls[4].message == ABM_REMOVE &&
                    std::all_of(appBarCalls.begin(), appBarCalls.end(), [&](const AppBarCall& a) {
                      return a.rc.left == 0 && a.rc.top == 0 && a.rc.right == c.right &&
                             a.rc.bottom == c.height && a.window == reinterpret_cast<HWND>(0x1234);
                    });
    check(ok, label + "(0,0," + std::to_string(c.right) + "," + std::to_string(c.height) + ")",
          ok ? std::string() : describe(appBarCalls));
  }

  // Docked again (after a capture): the same record, no second NEW; one REMOVE at the end.
  widgetWidth = 1001;
  widgetScale = 1.5;
  appBarCalls.clear();
  {
    QWidget window;
    tess::WinDock dock;
    dock.dock(&window, 48);
    widgetWidth = 500;  // a later size does not change the registered bar
    dock.dock(&window, 48);
    dock.undock();
    dock.undock();
  }
  check(describe(appBarCalls) ==
            "NEW(0,0,1502,48) ACTIVATE(0,0,1502,48) QUERYPOS(0,0,1502,48) SETPOS(0,0,1502,48) "
            "ACTIVATE(0,0,1502,48) QUERYPOS(0,0,1502,48) SETPOS(0,0,1502,48) REMOVE(0,0,1502,48)",
        "dock: docked twice, undocked twice", describe(appBarCalls));

  // A task bar 40 rows high already on the top edge: the strip's band goes below it.
  widgetWidth = 1110;
  widgetScale = 1.0;
  barsAbove = 40;
  appBarCalls.clear();
  {
    QWidget window;
    tess::WinDock dock;
    dock.dock(&window, 32);
    check(dock.bandTop() == 40, "dock: below a task bar at the top, the band starts at row 40",
          describe(appBarCalls));
    check(!appBarCalls.empty() && describe({appBarCalls.back()}) == "SETPOS(0,40,1110,72)",
          "dock: below a task bar, the band set is rows 40 to 72", describe(appBarCalls));
  }

  // The shell's notification on a real window: the bar above went away, the place is asked
  // for again and the strip told to follow.
  const HWND hwnd = CreateWindowExW(0, L"STATIC", L"strip", WS_POPUP, 0, 0, 1110, 32, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
  widgetWindow = reinterpret_cast<unsigned long long>(hwnd);
  appBarCalls.clear();
  {
    QWidget window;
    tess::WinDock dock;
    int moved = 0;
    dock.bandMoved = [&] { ++moved; };
    dock.dock(&window, 32);
    barsAbove = 0;
    appBarCalls.clear();
    SendMessageW(hwnd, tess::WinDock::callbackMessage(), ABN_POSCHANGED, 0);
    check(moved == 1 && dock.bandTop() == 0 &&
              describe(appBarCalls) ==
                  "ACTIVATE(0,40,1110,72) QUERYPOS(0,0,1110,32) SETPOS(0,0,1110,32)",
          "dock: the shell's ABN_POSCHANGED moves the band up again and the strip with it",
          describe(appBarCalls) + ", moved " + std::to_string(moved));
    dock.undock();
    appBarCalls.clear();
    SendMessageW(hwnd, tess::WinDock::callbackMessage(), ABN_POSCHANGED, 0);
    check(appBarCalls.empty() && moved == 1, "dock: undocked, the shell's notices are let be",
          describe(appBarCalls));
  }
  DestroyWindow(hwnd);
  widgetWindow = 0x1234;
}

// The capture hot key: registered on one window, refused to a second while the first holds
// it, free again once given back, and the keys pressed arrive as that window's WM_HOTKEY.
void checkHotKey() {
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  auto make = [inst] {
    return CreateWindowExW(0, L"STATIC", L"hotkey", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, inst,
                           nullptr);
  };
  HWND a = make(), b = make();
  const tess::keys::Chord chord{tess::keys::kF1 + 8,
                                tess::keys::Ctrl | tess::keys::Alt | tess::keys::Shift};
  const auto key = tess::keys::windowsHotKey(chord, tess::win::layoutKey);
  check(key && key->vk == VK_F9, "hotkey: Ctrl+Alt+Shift+F9 is VK_F9");
  if (!key) return;
  unsigned long error = 0;
  using tess::win::HotKeyResult;
  check(tess::win::registerHotKey(a, 1, *key, &error) == HotKeyResult::Registered,
        "hotkey: registered", std::to_string(error));
  check(tess::win::registerHotKey(b, 1, *key, &error) == HotKeyResult::Taken,
        "hotkey: held by another window, reported as taken", std::to_string(error));

  // The keys pressed: WM_HOTKEY for the window that holds it, once.
  INPUT in[8] = {};
  const WORD vks[] = {VK_CONTROL, VK_MENU, VK_SHIFT, VK_F9};
  for (int i = 0; i < 4; ++i) {
    in[i].type = in[7 - i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = in[7 - i].ki.wVk = vks[i];
    in[7 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  SendInput(8, in, sizeof(INPUT));
  int seen = 0;
  const DWORD until = GetTickCount() + 3000;
  while (GetTickCount() < until && !seen) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (tess::win::isHotKeyMessage(&m, a, 1)) ++seen;
    Sleep(20);
  }
  check(seen == 1, "hotkey: the keys pressed arrive as WM_HOTKEY", std::to_string(seen));

  tess::win::unregisterHotKey(a, 1);
  check(tess::win::registerHotKey(b, 1, *key, &error) == HotKeyResult::Registered,
        "hotkey: given back, another window can take it", std::to_string(error));
  tess::win::unregisterHotKey(b, 1);
  // Reached with Shift on a US layout: '!' is Shift+1.
  const auto bang = tess::keys::windowsHotKey({'!', tess::keys::Ctrl}, tess::win::layoutKey);
  check(bang && bang->vk == '1' && (bang->mods & MOD_SHIFT), "hotkey: Ctrl+! is Ctrl+Shift+1");
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wincheck.exe PICTURE.ppm SCRATCH [--as-root]\n");
    return 100;
  }
  checkDock();
  checkHotKey();
  checkScreen(argv[1]);
  checkSave(argv[2], argc > 3 && std::string(argv[3]) == "--as-root");
  std::printf("%d failed\n", failures);
  return failures;
}
