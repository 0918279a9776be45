#include "platform/windows/WinHotKey.h"

#include <windows.h>

namespace tess::win {

std::optional<keys::LayoutKey> layoutKey(char32_t c) {
  if (c > 0xffff) return std::nullopt;
  const SHORT r = VkKeyScanW(static_cast<WCHAR>(c));
  if (r == -1) return std::nullopt;
  keys::LayoutKey k;
  k.vk = static_cast<unsigned>(r & 0xff);
  const unsigned state = static_cast<unsigned>(r >> 8) & 0xff;
  k.shift = state & 1;
  k.ctrl = state & 2;
  k.alt = state & 4;
  return k;
}

HotKeyResult registerHotKey(void* window, int id, const keys::WinHotKey& key,
                            unsigned long* error) {
  if (RegisterHotKey(static_cast<HWND>(window), id, key.mods, key.vk))
    return HotKeyResult::Registered;
  *error = GetLastError();
  return *error == ERROR_HOTKEY_ALREADY_REGISTERED ? HotKeyResult::Taken : HotKeyResult::Failed;
}

void unregisterHotKey(void* window, int id) { UnregisterHotKey(static_cast<HWND>(window), id); }

bool isHotKeyMessage(const void* msg, void* window, int id) {
  const auto* m = static_cast<const MSG*>(msg);
  return m->message == WM_HOTKEY && m->hwnd == static_cast<HWND>(window) &&
         static_cast<int>(m->wParam) == id;
}

}  // namespace tess::win
