#pragma once
// RegisterHotKey on one of our windows, and the keyboard layout's answer for a character,
// without Qt (scripts/windows-check compiles and runs this under Wine).

#include <optional>

#include "core/ShortcutKeys.h"

namespace tess::win {

// Where the active keyboard layout puts `c` (VkKeyScanW); nullopt when it has no key for it.
std::optional<keys::LayoutKey> layoutKey(char32_t c);

enum class HotKeyResult { Registered, Taken, Failed };

// Registers hot key `id` of `window` (an HWND); `error` gets GetLastError() on failure.
HotKeyResult registerHotKey(void* window, int id, const keys::WinHotKey& key, unsigned long* error);
void unregisterHotKey(void* window, int id);

// Whether `msg` (an MSG*) is the WM_HOTKEY of hot key `id` of `window`.
bool isHotKeyMessage(const void* msg, void* window, int id);

}  // namespace tess::win
