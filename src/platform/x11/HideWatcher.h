#pragma once
// Our windows hidden since the last read, and where they were: only what they covered can
// still be repainting. A window hidden long ago (the overlay between captures, a closed
// dialog) uncovered nothing now.

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

#include "platform/x11/Box.h"

namespace tess::x11 {

class HideWatcher : public QObject {
 public:
  HideWatcher();
  // Where the windows hidden since clear() were, those still hidden.
  std::vector<Box> uncovered() const;
  void clear() { hidden_.clear(); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Hidden {
    QPointer<QWindow> window;
    Box box;  // its frame, in device pixels
  };
  std::vector<Hidden> hidden_;
};

}  // namespace tess::x11
