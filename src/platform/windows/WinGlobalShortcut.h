#pragma once
// The global shortcut on Windows: a hot key of the strip's window (MOD_NOREPEAT), given
// back when the key changes and when the program ends; Windows frees it with the process.

#include <QAbstractNativeEventFilter>

#include "platform/GlobalShortcut.h"

namespace tess {

class WinGlobalShortcut : public GlobalShortcut, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit WinGlobalShortcut(unsigned long long window);
  ~WinGlobalShortcut() override;

  void setChord(std::optional<keys::Chord> chord) override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void release();

  void* window_;
  bool registered_ = false;
};

}  // namespace tess
