#include "WinDock.h"

// <shellapi.h> uses the types <windows.h> declares, so it must come second.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QWidget>
#include <QtGlobal>

namespace tess {

struct WinDock::Record {
  APPBARDATA data{};  // uCallbackMessage stays 0: we take no appbar notifications
};

WinDock::WinDock() : record_(std::make_unique<Record>()) {}

WinDock::~WinDock() { undock(); }

void WinDock::dock(QWidget* window, int height) {
  APPBARDATA& d = record_->data;
  if (!filled_) {
    d.cbSize = sizeof(APPBARDATA);
    d.hWnd = reinterpret_cast<HWND>(window->winId());
    d.uEdge = ABE_TOP;
    // The shell wants device pixels: at 150 % a 1001-wide strip is 1502 pixels wide, as
    // qRound rounds the strip's height.
    d.rc = RECT{0, 0, qRound(window->width() * window->devicePixelRatioF()), height};
    filled_ = true;
  }
  // A second ABM_NEW for a registered bar fails and changes nothing; skip it.
  if (!docked_) SHAppBarMessage(ABM_NEW, &d);
  SHAppBarMessage(ABM_ACTIVATE, &d);
  SHAppBarMessage(ABM_SETPOS, &d);
  docked_ = true;
}

void WinDock::undock() {
  if (!docked_) return;
  SHAppBarMessage(ABM_REMOVE, &record_->data);
  docked_ = false;
}

}  // namespace tess
