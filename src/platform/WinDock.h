#pragma once

#include "Dock.h"

namespace tess {

// The shell's application desktop toolbar (appbar) on the top edge. The record is filled
// once, when the strip is first docked, with the rectangle (0, 0, width, height); later
// calls pass the same record.
class WinDock : public Dock {
 public:
  WinDock();
  ~WinDock() override;
  void dock(QWidget* window, int height) override;
  void undock() override;
  bool isDocked() const override { return docked_; }

 private:
  struct Record;
  Record* record_;
  bool filled_ = false;
  bool docked_ = false;
};

}  // namespace tess
