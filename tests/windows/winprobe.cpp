// What a Windows program sees of the desktop under Wine, for tests/e2e/test_windows.py:
//
//   winprobe workarea              "workarea L T R B" (SPI_GETWORKAREA) and
//                                  "monitor L T R B work L T R B" of the primary monitor
//   winprobe appbar-top W H        a second top-edge appbar asks for (0, 0, W, H): prints
//                                  "querypos L T R B", what the shell leaves it once the
//                                  appbars registered before it are cut out; then removed
//   winprobe clipboard             "text <escaped>" of CF_UNICODETEXT (\r, \n, \xNN and
//                                  \uNNNN escaped, so a CR LF is visible), or "empty"
//   winprobe set-clipboard TEXT    puts TEXT on the clipboard as CF_UNICODETEXT
//   winprobe window TITLE          "window L T R B" of the visible top-level window of that
//                                  title
//   winprobe dpi                   "dpi N screen W H" (system DPI, screen in device pixels)
//   winprobe maximized-window      an ordinary window maximised; prints "rect L T R B"
//                                  each time it is moved or sized; runs until killed
//   winprobe hotkey MODS VK        "free" when this process can register the hot key (then
//                                  gives it back), "taken" when another holds it
//
// Every command makes the process per-monitor DPI aware first, as Qt makes the program:
// rectangles are in device pixels. Exit status 0, or 1 with a message on stderr.

// <shellapi.h> uses the types <windows.h> declares, so it must come second.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "winprobe: %s (error %lu)\n", what, GetLastError());
  return 1;
}

void printRect(const char* label, const RECT& r) {
  std::printf("%s %ld %ld %ld %ld\n", label, r.left, r.top, r.right, r.bottom);
  std::fflush(stdout);
}

// Looked up at run time: the call is newer than some import libraries.
void becomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set && set(reinterpret_cast<HANDLE>(-4))) return;  // PER_MONITOR_AWARE_V2
  SetProcessDPIAware();
}

std::wstring wide(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(std::wcslen(w.c_str()));
  return w;
}

// The clipboard is held by whoever opened it last; another process may have it a moment.
bool openClipboard(HWND owner) {
  for (int i = 0; i < 100; ++i) {
    if (OpenClipboard(owner)) return true;
    Sleep(20);
  }
  return false;
}

int workarea() {
  RECT r{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return fail("SPI_GETWORKAREA");
  printRect("workarea", r);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi))
    return fail("GetMonitorInfo");
  std::printf("monitor %ld %ld %ld %ld work %ld %ld %ld %ld\n", mi.rcMonitor.left, mi.rcMonitor.top,
              mi.rcMonitor.right, mi.rcMonitor.bottom, mi.rcWork.left, mi.rcWork.top,
              mi.rcWork.right, mi.rcWork.bottom);
  return 0;
}

int appbarTop(int w, int h) {
  // An appbar needs a window of its own; a hidden one will do.
  HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"winprobe appbar", WS_POPUP, 0, 0, w, h,
                             nullptr, nullptr, nullptr, nullptr);
  if (!wnd) return fail("CreateWindow");
  APPBARDATA d{};
  d.cbSize = sizeof d;
  d.hWnd = wnd;
  d.uEdge = ABE_TOP;
  if (!SHAppBarMessage(ABM_NEW, &d)) return fail("ABM_NEW");
  d.rc = RECT{0, 0, w, h};
  const UINT_PTR ok = SHAppBarMessage(ABM_QUERYPOS, &d);
  SHAppBarMessage(ABM_REMOVE, &d);
  DestroyWindow(wnd);
  if (!ok) return fail("ABM_QUERYPOS");
  printRect("querypos", d.rc);
  return 0;
}

int clipboard() {
  if (!openClipboard(nullptr)) return fail("OpenClipboard");
  std::string out;
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  const auto* text = h ? static_cast<const wchar_t*>(GlobalLock(h)) : nullptr;
  if (text) {
    for (const wchar_t* p = text; *p; ++p) {
      char buf[16];
      if (*p == L'\r')
        out += "\\r";
      else if (*p == L'\n')
        out += "\\n";
      else if (*p == L'\\')
        out += "\\\\";
      else if (*p >= 0x20 && *p < 0x7f)
        out += static_cast<char>(*p);
      else {
        std::snprintf(buf, sizeof buf, *p < 0x100 ? "\\x%02x" : "\\u%04x",
                      static_cast<unsigned>(*p));
        out += buf;
      }
    }
    GlobalUnlock(h);
  }
  CloseClipboard();
  if (text)
    std::printf("text %s\n", out.c_str());
  else
    std::printf("empty\n");
  return 0;
}

int setClipboard(const char* utf8) {
  const std::wstring w = wide(utf8);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!mem) return fail("GlobalAlloc");
  std::memcpy(GlobalLock(mem), w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  if (!openClipboard(nullptr)) return fail("OpenClipboard");
  EmptyClipboard();
  const bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  CloseClipboard();
  if (!ok) return fail("SetClipboardData");
  return 0;
}

// The visible one: the program keeps its overlay, hidden, under the same title.
struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK matchVisible(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  wchar_t text[256];
  if (!IsWindowVisible(wnd) || GetWindowTextW(wnd, text, 256) <= 0 || s->title != text) return TRUE;
  s->found = wnd;
  return FALSE;
}

int window(const char* title) {
  Search s{wide(title)};
  EnumWindows(matchVisible, reinterpret_cast<LPARAM>(&s));
  if (!s.found) return fail("no visible window of that title");
  RECT r{};
  if (!GetWindowRect(s.found, &r)) return fail("GetWindowRect");
  printRect("window", r);
  return 0;
}

int dpi() {
  HDC screen = GetDC(nullptr);
  const int n = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  std::printf("dpi %d screen %d %d\n", n, GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN));
  return 0;
}

LRESULT CALLBACK reportMoves(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_WINDOWPOSCHANGED) {
    RECT r{};
    GetWindowRect(wnd, &r);
    printRect(IsZoomed(wnd) ? "rect" : "rect-not-maximized", r);
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

int maximizedWindow() {
  WNDCLASSW cls{};
  cls.lpfnWndProc = reportMoves;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  cls.lpszClassName = L"winprobe";
  if (!RegisterClassW(&cls)) return fail("RegisterClass");
  HWND wnd = CreateWindowExW(0, cls.lpszClassName, L"winprobe maximized", WS_OVERLAPPEDWINDOW, 100,
                             300, 400, 300, nullptr, nullptr, cls.hInstance, nullptr);
  if (!wnd) return fail("CreateWindow");
  ShowWindow(wnd, SW_MAXIMIZE);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

int hotkey(unsigned mods, unsigned vk) {
  if (RegisterHotKey(nullptr, 1, mods, vk)) {
    UnregisterHotKey(nullptr, 1);
    std::printf("free\n");
    return 0;
  }
  if (GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED) {
    std::printf("taken\n");
    return 0;
  }
  return fail("RegisterHotKey");
}

int usage() {
  std::fprintf(stderr,
               "usage: winprobe workarea | appbar-top W H | clipboard | set-clipboard TEXT |"
               " window TITLE | dpi | maximized-window | hotkey MODS VK\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  becomeDpiAware();
  const std::string cmd = argv[1];
  if (cmd == "workarea") return workarea();
  if (cmd == "appbar-top" && argc == 4) return appbarTop(std::atoi(argv[2]), std::atoi(argv[3]));
  if (cmd == "clipboard") return clipboard();
  if (cmd == "set-clipboard" && argc == 3) return setClipboard(argv[2]);
  if (cmd == "window" && argc == 3) return window(argv[2]);
  if (cmd == "dpi") return dpi();
  if (cmd == "maximized-window") return maximizedWindow();
  if (cmd == "hotkey" && argc == 4)
    return hotkey(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)),
                  static_cast<unsigned>(std::strtoul(argv[3], nullptr, 0)));
  return usage();
}
