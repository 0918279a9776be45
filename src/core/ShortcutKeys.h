#pragma once
// A key chord for the global Capture Screen shortcut, and what each desktop's own way of
// taking a key wants for it: an X11 keysym and modifier mask (a passive grab on the root),
// a Windows virtual key and MOD_ flags (RegisterHotKey), and the trigger text of the
// GlobalShortcuts portal (the XDG shortcuts format: "CTRL+ALT+SHIFT+c"). No Qt here: the
// chord carries Qt's key code as a number, and the settings side checks the constants
// below against Qt's own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tess::keys {

enum Mod : unsigned { Shift = 1, Ctrl = 2, Alt = 4, Meta = 8 };

// Qt::Key values of the keys a shortcut may use besides printable ASCII (whose Qt code is
// the character, letters upper case).
enum QtKey : std::uint32_t {
  kSpace = 0x20,
  kEscape = 0x01000000,
  kTab = 0x01000001,
  kBackspace = 0x01000003,
  kReturn = 0x01000004,
  kEnter = 0x01000005,
  kInsert = 0x01000006,
  kDelete = 0x01000007,
  kPause = 0x01000008,
  kPrint = 0x01000009,
  kHome = 0x01000010,
  kEnd = 0x01000011,
  kLeft = 0x01000012,
  kUp = 0x01000013,
  kRight = 0x01000014,
  kDown = 0x01000015,
  kPageUp = 0x01000016,
  kPageDown = 0x01000017,
  kF1 = 0x01000030,
  kF24 = 0x01000047,
  kF35 = 0x01000052,
  kMenu = 0x01000055,
};

struct Chord {
  std::uint32_t key = 0;  // Qt's key code
  unsigned mods = 0;      // Mod bits
  bool operator==(const Chord& o) const { return key == o.key && mods == o.mods; }
};

// Why a chord cannot be a global shortcut (an unknown key; a letter, digit or editing key
// without Ctrl, Alt or Meta, which would take that key from every program), or empty.
std::string problem(const Chord& c);

// ---- X11
// The keysym for Qt's key code: letters lower case (the keysym of the key's first level).
std::optional<std::uint32_t> x11Keysym(std::uint32_t qtKey);

// The modifier bits this server gives each modifier, from its modifier mapping; 0 where
// the server maps no key to it.
struct X11Modifiers {
  std::uint16_t shift = 1, lock = 2, control = 4;
  std::uint16_t alt = 0, super = 0, numLock = 0, scrollLock = 0;
};

// The grab's mask for `mods`; nullopt when the server has no bit for one of them. A keysym
// found only on its key's shifted level (`shiftedLevel`, e.g. '!' on a US layout) is only
// reached with Shift, so Shift is added.
std::optional<std::uint16_t> x11Mask(unsigned mods, bool shiftedLevel, const X11Modifiers& m);

// `mask` with every combination of Caps Lock, Num Lock and Scroll Lock, so that the key
// works whatever lights are on (duplicates left out where two locks share a bit or the
// server has none).
std::vector<std::uint16_t> withLocks(std::uint16_t mask, const X11Modifiers& m);

// Whether a key event's state is the grab's mask, whatever locks are on (buttons held
// count for nothing).
bool x11StateMatches(std::uint16_t state, std::uint16_t mask, const X11Modifiers& m);

// ---- Windows
constexpr unsigned kModAlt = 0x0001, kModControl = 0x0002, kModShift = 0x0004, kModWin = 0x0008,
                   kModNoRepeat = 0x4000;

struct WinHotKey {
  unsigned vk = 0;
  unsigned mods = 0;  // MOD_ flags, MOD_NOREPEAT included
  bool operator==(const WinHotKey& o) const { return vk == o.vk && mods == o.mods; }
};

// Where the keyboard layout puts a character: its virtual key and the shift state that
// reaches it (what VkKeyScanW answers); nullopt when the layout has no such key.
struct LayoutKey {
  unsigned vk = 0;
  bool shift = false, ctrl = false, alt = false;
};
using LayoutLookup = std::function<std::optional<LayoutKey>(char32_t)>;

// The hot key for the chord; punctuation through the layout (a character behind AltGr
// cannot be registered); nullopt for a key Windows has no virtual key for.
std::optional<WinHotKey> windowsHotKey(const Chord& c, const LayoutLookup& layout);

// ---- GlobalShortcuts portal
// "CTRL+ALT+SHIFT+c", "LOGO+Print", "SHIFT+exclam"; empty for an unknown key.
std::string portalTrigger(const Chord& c);

}  // namespace tess::keys
