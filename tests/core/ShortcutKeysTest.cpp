// The global shortcut's key on each desktop's terms: X11 keysym and grab masks, Windows
// virtual key and MOD_ flags, the portal's trigger text.

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "core/ShortcutKeys.h"

namespace tess::keys {
namespace {

// A US layout's answers for the punctuation the rows use (VkKeyScanW's).
std::optional<LayoutKey> usLayout(char32_t c) {
  static const std::map<char32_t, LayoutKey> keys{{U'!', {0x31, true}}, {U'-', {0xbd, false}},
                                                  {U'_', {0xbd, true}}, {U'/', {0xbf, false}},
                                                  {U'?', {0xbf, true}}, {U'@', {0x32, true}}};
  const auto it = keys.find(c);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// A German layout puts '@' behind AltGr (Ctrl+Alt+Q): no hot key can name it.
std::optional<LayoutKey> germanLayout(char32_t c) {
  if (c == U'@') return LayoutKey{0x51, false, true, true};
  return usLayout(c);
}

constexpr unsigned kR = kModNoRepeat;
constexpr std::uint32_t kNone = 0;

struct Case {
  const char* name;
  Chord chord;
  std::uint32_t keysym;  // kNone: no keysym
  bool shiftedLevel;     // where a US layout keeps the keysym
  std::uint16_t mask;    // with the usual modifier map: Alt Mod1, Super Mod4
  WinHotKey win;         // vk 0: none
  const char* trigger;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"default Ctrl+Alt+Shift+C",
     {'C', Ctrl | Alt | Shift},
     'c',
     false,
     1 | 4 | 8,
     {'C', kR | kModControl | kModAlt | kModShift},
     "CTRL+ALT+SHIFT+c"},
    {"Print alone", {kPrint, 0}, 0xff61, false, 0, {0x2c, kR}, "Print"},
    {"Meta+Print", {kPrint, Meta}, 0xff61, false, 0x40, {0x2c, kR | kModWin}, "LOGO+Print"},
    {"Ctrl+F12", {kF1 + 11, Ctrl}, 0xffc9, false, 4, {0x7b, kR | kModControl}, "CTRL+F12"},
    {"F13 alone", {kF1 + 12, 0}, 0xffca, false, 0, {0x7c, kR}, "F13"},
    {"F30: X11 only", {kF1 + 29, Alt}, 0xffdb, false, 8, {0, 0}, "ALT+F30"},
    {"Alt+7", {'7', Alt}, '7', false, 8, {'7', kR | kModAlt}, "ALT+7"},
    {"Ctrl+Alt+PageDown",
     {kPageDown, Ctrl | Alt},
     0xff56,
     false,
     4 | 8,
     {0x22, kR | kModControl | kModAlt},
     "CTRL+ALT+Next"},
    {"Meta+Space", {kSpace, Meta}, ' ', false, 0x40, {0x20, kR | kModWin}, "LOGO+space"},
    // Reached only with Shift: Qt says Shift+! for Shift+1; a hand-written Ctrl+! still
    // needs Shift on the key that has it.
    {"Ctrl+Shift+! (Shift+1)",
     {'!', Ctrl | Shift},
     '!',
     true,
     1 | 4,
     {0x31, kR | kModControl | kModShift},
     "CTRL+SHIFT+exclam"},
    {"Ctrl+! written without Shift",
     {'!', Ctrl},
     '!',
     true,
     1 | 4,
     {0x31, kR | kModControl | kModShift},
     "CTRL+exclam"},
    {"Ctrl+Shift+_",
     {'_', Ctrl | Shift},
     '_',
     true,
     1 | 4,
     {0xbd, kR | kModControl | kModShift},
     "CTRL+SHIFT+underscore"},
    {"Alt+- (unshifted punctuation)", {'-', Alt}, '-', false, 8, {0xbd, kR | kModAlt}, "ALT+minus"},
    {"Ctrl+Alt+? ",
     {'?', Ctrl | Alt},
     '?',
     true,
     1 | 4 | 8,
     {0xbf, kR | kModControl | kModAlt | kModShift},
     "CTRL+ALT+question"},
    {"unknown key", {0x01001234, Ctrl}, kNone, false, 0, {0, 0}, ""},
    {"non-ASCII character", {0xe9, Ctrl}, kNone, false, 0, {0, 0}, ""},
};

class ShortcutKeysTable : public ::testing::TestWithParam<Case> {};

TEST_P(ShortcutKeysTable, EachDesktopsTerms) {
  const Case& c = GetParam();
  const X11Modifiers usual{1, 2, 4, 8, 0x40, 0x10, 0};
  const auto keysym = x11Keysym(c.chord.key);
  EXPECT_EQ(keysym.value_or(kNone), c.keysym);
  if (keysym) {
    EXPECT_EQ(x11Mask(c.chord.mods, c.shiftedLevel, usual), c.mask);
  }
  const auto win = windowsHotKey(c.chord, usLayout);
  EXPECT_EQ(win.value_or(WinHotKey{}), c.win);
  EXPECT_EQ(portalTrigger(c.chord), c.trigger);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutKeysTable, ::testing::ValuesIn(kCases));

TEST(ShortcutKeys, LayoutLimits) {
  // '@' on a German layout is behind AltGr; on a US one it is Shift+2.
  EXPECT_FALSE(windowsHotKey({'@', Ctrl}, germanLayout));
  EXPECT_EQ(windowsHotKey({'@', Ctrl}, usLayout), (WinHotKey{0x32, kR | kModControl | kModShift}));
  // A layout without the character, and no layout at all, name no key.
  EXPECT_FALSE(windowsHotKey({'~', Ctrl}, usLayout));
  EXPECT_FALSE(windowsHotKey({'-', Ctrl}, LayoutLookup{}));
  // A server with no key on Alt (or Super) cannot grab a chord that needs it.
  X11Modifiers noAlt;
  EXPECT_FALSE(x11Mask(Alt | Ctrl, false, noAlt));
  EXPECT_FALSE(x11Mask(Meta, false, noAlt));
  noAlt.super = 0x20;
  EXPECT_EQ(x11Mask(Meta | Ctrl, false, noAlt), std::optional<std::uint16_t>(0x24));
}

TEST(ShortcutKeys, LockCombinations) {
  struct Row {
    const char* name;
    X11Modifiers m;
    std::uint16_t mask;
    std::vector<std::uint16_t> grabs;
  };
  const Row rows[] = {
      // Caps Lock (Lock), Num Lock on Mod2, Scroll Lock on Mod3: eight grabs.
      {"three locks",
       {1, 2, 4, 8, 0x40, 0x10, 0x20},
       4,
       {4, 4 | 2, 4 | 0x10, 4 | 2 | 0x10, 4 | 0x20, 4 | 2 | 0x20, 4 | 0x10 | 0x20,
        4 | 2 | 0x10 | 0x20}},
      // The usual Xorg map: no key on Scroll Lock.
      {"no Scroll Lock", {1, 2, 4, 8, 0x40, 0x10, 0}, 4 | 8, {12, 14, 28, 30}},
      // Num Lock where a server put it (Mod5 here), not where it usually is.
      {"Num Lock on Mod5", {1, 2, 4, 8, 0x40, 0x80, 0}, 4, {4, 6, 0x84, 0x86}},
      // Two locks on one bit count once.
      {"shared bit", {1, 2, 4, 8, 0x40, 0x10, 0x10}, 4, {4, 6, 0x14, 0x16}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(withLocks(r.mask, r.m), r.grabs);
    for (std::uint16_t g : r.grabs) EXPECT_TRUE(x11StateMatches(g | 0x100, r.mask, r.m)) << g;
    // Another modifier held is another key.
    EXPECT_FALSE(x11StateMatches(r.mask | 1, r.mask, r.m));
    EXPECT_FALSE(x11StateMatches(r.mask & ~4, r.mask, r.m));
  }
}

TEST(ShortcutKeys, WhatCanBeAShortcut) {
  const std::pair<Chord, bool> rows[] = {
      {{'C', Ctrl | Alt | Shift}, true},
      {{kPrint, 0}, true},
      {{kF1 + 4, 0}, true},
      {{kPause, Shift}, true},
      {{'C', 0}, false},
      {{'C', Shift}, false},
      {{kSpace, Shift}, false},
      {{kDelete, 0}, false},
      {{kEscape, Ctrl}, true},
      {{'!', Shift}, false},
      {{0x01001234, Ctrl}, false},
  };
  for (const auto& [chord, ok] : rows)
    EXPECT_EQ(problem(chord).empty(), ok) << chord.key << " mods " << chord.mods;
}

}  // namespace
}  // namespace tess::keys
