#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

#include "Dock.h"

struct xcb_connection_t;

namespace tess {

// _NET_WM_STRUT and _NET_WM_STRUT_PARTIAL on the toolbar's window: the window manager
// then leaves the top strip out of the work area (_NET_WORKAREA).
class X11Dock : public QObject, public Dock {
 public:
  static std::unique_ptr<X11Dock> create();
  void dock(QWidget* window, int height) override;
  void undock() override;
  bool isDocked() const override { return docked_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit X11Dock(xcb_connection_t* c) : conn_(c) {}
  std::uint32_t atom(const char* name);
  void apply();
  QPointer<QWidget> widget_;
  int height_ = 0;

  xcb_connection_t* conn_;
  std::uint32_t window_ = 0;
  bool docked_ = false;
};

}  // namespace tess
