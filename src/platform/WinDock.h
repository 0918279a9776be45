#pragma once

#include <memory>

#include "Dock.h"

namespace tess {

// The shell's application desktop toolbar (appbar) on the top edge. The record is filled
// once, when the strip is first docked, with the rectangle (0, 0, width, height); later
// calls pass the same record.
class WinDock : public Dock {
 public:
  WinDock();
  ~WinDock() override;
  WinDock(const WinDock&) = delete;
  WinDock& operator=(const WinDock&) = delete;
  void dock(QWidget* window, int height) override;
  void undock() override;
  bool isDocked() const override { return docked_; }

 private:
  struct Record;  // APPBARDATA, kept out of this header so that it needs no <windows.h>
  std::unique_ptr<Record> record_;
  bool filled_ = false;
  bool docked_ = false;
};

}  // namespace tess
