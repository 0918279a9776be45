#include "platform/GlobalShortcut.h"

namespace tess {

void GlobalShortcut::report(State s, const QString& detail) {
  if (s == state_ && detail == detail_) return;
  state_ = s;
  detail_ = detail;
  emit stateChanged();
}

}  // namespace tess
