#include "platform/windows/WinGlobalShortcut.h"

#include <QCoreApplication>

#include "platform/windows/WinHotKey.h"

namespace tess {

namespace {
constexpr int kCaptureId = 1;
}

WinGlobalShortcut::WinGlobalShortcut(unsigned long long window)
    : window_(reinterpret_cast<void*>(static_cast<quintptr>(window))) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WinGlobalShortcut::~WinGlobalShortcut() {
  release();
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void WinGlobalShortcut::release() {
  if (registered_) win::unregisterHotKey(window_, kCaptureId);
  registered_ = false;
}

void WinGlobalShortcut::setChord(std::optional<keys::Chord> chord) {
  release();
  if (!chord) {
    report(State::None);
    return;
  }
  const std::optional<keys::WinHotKey> key = keys::windowsHotKey(*chord, win::layoutKey);
  if (!key) {
    report(State::Failed, QStringLiteral("the keyboard layout has no such key"));
    return;
  }
  unsigned long error = 0;
  switch (win::registerHotKey(window_, kCaptureId, *key, &error)) {
    case win::HotKeyResult::Registered:
      registered_ = true;
      report(State::Active);
      break;
    case win::HotKeyResult::Taken:
      report(State::Taken);
      break;
    case win::HotKeyResult::Failed:
      report(State::Failed, QStringLiteral("Windows refused the hot key (error %1)").arg(error));
      break;
  }
}

bool WinGlobalShortcut::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (registered_ && type == "windows_generic_MSG" &&
      win::isHotKeyMessage(message, window_, kCaptureId))
    emit activated();
  return false;
}

}  // namespace tess
