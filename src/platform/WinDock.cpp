#include "WinDock.h"

#include <shellapi.h>
#include <windows.h>

#include <QWidget>

namespace tess {

struct WinDock::Record {
  APPBARDATA data{};
};

WinDock::WinDock() : record_(new Record) {}

WinDock::~WinDock() {
  undock();
  delete record_;
}

void WinDock::dock(QWidget* window, int height) {
  APPBARDATA& d = record_->data;
  if (!filled_) {
    d.cbSize = sizeof(APPBARDATA);
    d.hWnd = reinterpret_cast<HWND>(window->winId());
    d.uEdge = ABE_TOP;
    d.rc = RECT{0, 0, window->width(), height};
    filled_ = true;
  }
  SHAppBarMessage(ABM_NEW, &d);
  SHAppBarMessage(ABM_ACTIVATE, &d);
  SHAppBarMessage(ABM_SETPOS, &d);
  docked_ = true;
}

void WinDock::undock() {
  if (!filled_) return;
  SHAppBarMessage(ABM_REMOVE, &record_->data);
  docked_ = false;
}

}  // namespace tess
