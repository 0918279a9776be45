#pragma once

#include <memory>

#include "platform/Dock.h"

namespace tess {

// The shell's application desktop toolbar (appbar) on the top edge. The record is filled
// once, when the strip is first docked, with the rectangle (0, 0, width, height) and a
// callback message; the shell may move the rectangle down below bars already on the top
// edge (ABM_QUERYPOS) before it is set, and tells the strip when it moves it later
// (ABN_POSCHANGED), whereupon the position is asked for and set again.
class WinDock : public Dock {
 public:
  WinDock();
  ~WinDock() override;
  WinDock(const WinDock&) = delete;
  WinDock& operator=(const WinDock&) = delete;
  void dock(QWidget* window, int height) override;
  void undock() override;
  bool isDocked() const override { return docked_; }
  std::optional<int> bandTop() const override;

  // The message the shell sends the strip's window with its notifications.
  static unsigned callbackMessage();

 private:
  struct Record;  // APPBARDATA, kept out of this header so that it needs no <windows.h>
  void place();
  void listen(bool on);
  std::unique_ptr<Record> record_;
  int height_ = 0;
  bool filled_ = false;
  bool docked_ = false;
  bool listening_ = false;
};

}  // namespace tess
