#include "platform/windows/WinDock.h"

// <shellapi.h> and <commctrl.h> use the types <windows.h> declares, so they come after it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>
// clang-format on

#include <QWidget>
#include <QtGlobal>

namespace tess {

struct WinDock::Record {
  APPBARDATA data{};
};

namespace {

constexpr UINT_PTR kSubclassId = 0x7e55;

}  // namespace

unsigned WinDock::callbackMessage() {
  // Registered rather than WM_APP + n: Qt's window procedure has its own WM_APP messages.
  static const UINT message = RegisterWindowMessageW(L"Tessaron.AppBarNotification");
  return message;
}

WinDock::WinDock() : record_(std::make_unique<Record>()) {}

WinDock::~WinDock() { undock(); }

// The shell's word on the strip's window, ahead of Qt's own window procedure.
static LRESULT CALLBACK appBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR self) {
  auto* dock = reinterpret_cast<WinDock*>(self);
  if (message == WinDock::callbackMessage()) {
    // Another bar came, went or changed: ask for our place again.
    if (wParam == ABN_POSCHANGED && dock->isDocked()) {
      dock->dock(nullptr, 0);
      if (dock->bandMoved) dock->bandMoved();
    }
    return 0;
  }
  if (dock->isDocked() && (message == WM_ACTIVATE || message == WM_WINDOWPOSCHANGED)) {
    // The shell keeps appbars above the windows that cover them when they are activated
    // or moved, if it is told.
    APPBARDATA d{};
    d.cbSize = sizeof d;
    d.hWnd = hwnd;
    SHAppBarMessage(message == WM_ACTIVATE ? ABM_ACTIVATE : ABM_WINDOWPOSCHANGED, &d);
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// `window` and `height` are taken the first time, when the record is filled; a later dock,
// or a null window, uses the record as it is.
void WinDock::dock(QWidget* window, int height) {
  APPBARDATA& d = record_->data;
  if (!filled_) {
    if (!window) return;
    d.cbSize = sizeof(APPBARDATA);
    d.hWnd = reinterpret_cast<HWND>(window->winId());
    d.uCallbackMessage = callbackMessage();
    d.uEdge = ABE_TOP;
    // The shell wants device pixels: at 150 % a 1001-wide strip is 1502 pixels wide, as
    // qRound rounds the strip's height.
    d.rc = RECT{0, 0, qRound(window->width() * window->devicePixelRatioF()), height};
    height_ = height;
    filled_ = true;
  }
  // A second ABM_NEW for a registered bar fails and changes nothing; skip it.
  if (!docked_) SHAppBarMessage(ABM_NEW, &d);
  docked_ = true;
  listen(true);
  SHAppBarMessage(ABM_ACTIVATE, &d);
  place();
}

// Asks where a band of our height may go on the top edge, from the top of the screen
// down, then takes it: the shell answers below any bar already there.
void WinDock::place() {
  APPBARDATA& d = record_->data;
  d.rc.top = 0;
  d.rc.bottom = height_;
  SHAppBarMessage(ABM_QUERYPOS, &d);
  d.rc.bottom = d.rc.top + height_;
  SHAppBarMessage(ABM_SETPOS, &d);
}

// The primary monitor's top-left is the origin of Windows's desktop.
std::optional<int> WinDock::bandTop() const {
  if (!docked_) return std::nullopt;
  return static_cast<int>(record_->data.rc.top);
}

void WinDock::listen(bool on) {
  HWND hwnd = record_->data.hWnd;
  if (on == listening_ || !hwnd) return;
  if (on)
    listening_ =
        SetWindowSubclass(hwnd, appBarProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  else
    listening_ = !RemoveWindowSubclass(hwnd, appBarProc, kSubclassId) && IsWindow(hwnd);
}

void WinDock::undock() {
  if (!docked_) return;
  SHAppBarMessage(ABM_REMOVE, &record_->data);
  docked_ = false;
  listen(false);
}

}  // namespace tess
