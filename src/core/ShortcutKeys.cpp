#include "core/ShortcutKeys.h"

#include <algorithm>

namespace tess::keys {

namespace {

struct Named {
  std::uint32_t qt;
  std::uint32_t keysym;
  unsigned vk;       // 0: none
  const char* name;  // the xkbcommon name of the keysym
  bool standsAlone;  // may be a shortcut without Ctrl, Alt or Meta
};

// The keys beyond printable ASCII and the function keys.
constexpr Named kNamed[] = {
    {kSpace, 0x20, 0x20, "space", false},     {kEscape, 0xff1b, 0x1b, "Escape", false},
    {kTab, 0xff09, 0x09, "Tab", false},       {kBackspace, 0xff08, 0x08, "BackSpace", false},
    {kReturn, 0xff0d, 0x0d, "Return", false}, {kEnter, 0xff8d, 0x0d, "KP_Enter", false},
    {kInsert, 0xff63, 0x2d, "Insert", false}, {kDelete, 0xffff, 0x2e, "Delete", false},
    {kPause, 0xff13, 0x13, "Pause", true},    {kPrint, 0xff61, 0x2c, "Print", true},
    {kHome, 0xff50, 0x24, "Home", false},     {kEnd, 0xff57, 0x23, "End", false},
    {kLeft, 0xff51, 0x25, "Left", false},     {kUp, 0xff52, 0x26, "Up", false},
    {kRight, 0xff53, 0x27, "Right", false},   {kDown, 0xff54, 0x28, "Down", false},
    {kPageUp, 0xff55, 0x21, "Prior", false},  {kPageDown, 0xff56, 0x22, "Next", false},
    {kMenu, 0xff67, 0x5d, "Menu", true},
};

// The xkbcommon names of ASCII punctuation, from '!' on; letters and digits are their own.
constexpr const char* kPunctuation[] = {
    "exclam",    "quotedbl",   "numbersign", "dollar", "percent", "ampersand", "apostrophe",
    "parenleft", "parenright", "asterisk",   "plus",   "comma",   "minus",     "period",
    "slash",     nullptr,      nullptr,      nullptr,  nullptr,   nullptr,     nullptr,
    nullptr,     nullptr,      nullptr,      nullptr,  "colon",   "semicolon", "less",
    "equal",     "greater",    "question",   "at"};
constexpr const char* kPunctuation2[] = {"bracketleft", "backslash",  "bracketright",
                                         "asciicircum", "underscore", "grave"};
constexpr const char* kPunctuation3[] = {"braceleft", "bar", "braceright", "asciitilde"};

const Named* named(std::uint32_t qt) {
  for (const Named& n : kNamed)
    if (n.qt == qt) return &n;
  return nullptr;
}

bool isFunctionKey(std::uint32_t qt) { return qt >= kF1 && qt <= kF35; }
bool isLetter(std::uint32_t qt) { return qt >= 'A' && qt <= 'Z'; }
bool isDigit(std::uint32_t qt) { return qt >= '0' && qt <= '9'; }
bool isPrintable(std::uint32_t qt) { return qt > 0x20 && qt < 0x7f; }

std::string asciiName(std::uint32_t qt) {
  if (isLetter(qt)) return std::string(1, static_cast<char>(qt - 'A' + 'a'));
  if (isDigit(qt)) return std::string(1, static_cast<char>(qt));
  const char* n = nullptr;
  if (qt >= '!' && qt <= '@') n = kPunctuation[qt - '!'];
  if (qt >= '[' && qt <= '`') n = kPunctuation2[qt - '['];
  if (qt >= '{' && qt <= '~') n = kPunctuation3[qt - '{'];
  return n ? n : "";
}

}  // namespace

std::string problem(const Chord& c) {
  if (!x11Keysym(c.key)) return "a key Tessaron cannot take for a shortcut";
  const bool standsAlone = isFunctionKey(c.key) || (named(c.key) && named(c.key)->standsAlone);
  if (!standsAlone && !(c.mods & (Ctrl | Alt | Meta)))
    return "without Ctrl, Alt or Meta it would take the key from every program";
  return {};
}

std::optional<std::uint32_t> x11Keysym(std::uint32_t qt) {
  if (const Named* n = named(qt)) return n->keysym;
  if (isFunctionKey(qt)) return 0xffbe + (qt - kF1);  // XK_F1 .. XK_F35
  if (isLetter(qt)) return qt - 'A' + 'a';
  if (isPrintable(qt)) return qt;  // Latin-1 keysyms are the character
  return std::nullopt;
}

std::optional<std::uint16_t> x11Mask(unsigned mods, bool shiftedLevel, const X11Modifiers& m) {
  std::uint16_t mask = 0;
  if (mods & Shift || shiftedLevel) mask |= m.shift;
  if (mods & Ctrl) mask |= m.control;
  if (mods & Alt) {
    if (!m.alt) return std::nullopt;
    mask |= m.alt;
  }
  if (mods & Meta) {
    if (!m.super) return std::nullopt;
    mask |= m.super;
  }
  return mask;
}

std::vector<std::uint16_t> withLocks(std::uint16_t mask, const X11Modifiers& m) {
  std::vector<std::uint16_t> locks;
  for (std::uint16_t bit : {m.lock, m.numLock, m.scrollLock})
    if (bit && !(mask & bit) && std::find(locks.begin(), locks.end(), bit) == locks.end())
      locks.push_back(bit);
  std::vector<std::uint16_t> out;
  for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
    std::uint16_t v = mask;
    for (std::size_t i = 0; i < locks.size(); ++i)
      if (subset & (1u << i)) v = static_cast<std::uint16_t>(v | locks[i]);
    out.push_back(v);
  }
  return out;
}

bool x11StateMatches(std::uint16_t state, std::uint16_t mask, const X11Modifiers& m) {
  const std::uint16_t locks = static_cast<std::uint16_t>(m.lock | m.numLock | m.scrollLock);
  const std::uint16_t keep = static_cast<std::uint16_t>(0xff & ~(locks & ~mask));
  return (state & keep) == mask;
}

std::optional<WinHotKey> windowsHotKey(const Chord& c, const LayoutLookup& layout) {
  WinHotKey k;
  unsigned mods = c.mods;
  if (const Named* n = named(c.key)) {
    k.vk = n->vk;
  } else if (c.key >= kF1 && c.key <= kF24) {
    k.vk = 0x70 + (c.key - kF1);  // VK_F1 .. VK_F24
  } else if (isLetter(c.key) || isDigit(c.key)) {
    k.vk = c.key;  // VK_A .. VK_Z, VK_0 .. VK_9 are the characters
  } else if (isPrintable(c.key) && layout) {
    const std::optional<LayoutKey> at = layout(static_cast<char32_t>(c.key));
    if (!at || at->ctrl || at->alt) return std::nullopt;
    k.vk = at->vk;
    if (at->shift) mods |= Shift;
  }
  if (!k.vk) return std::nullopt;
  k.mods = kModNoRepeat;
  if (mods & Alt) k.mods |= kModAlt;
  if (mods & Ctrl) k.mods |= kModControl;
  if (mods & Shift) k.mods |= kModShift;
  if (mods & Meta) k.mods |= kModWin;
  return k;
}

std::string portalTrigger(const Chord& c) {
  std::string key;
  if (const Named* n = named(c.key))
    key = n->name;
  else if (isFunctionKey(c.key))
    key.append(1, 'F').append(std::to_string(c.key - kF1 + 1));
  else if (isPrintable(c.key))
    key = asciiName(c.key);
  if (key.empty()) return {};
  std::string out;
  if (c.mods & Ctrl) out += "CTRL+";
  if (c.mods & Alt) out += "ALT+";
  if (c.mods & Shift) out += "SHIFT+";
  if (c.mods & Meta) out += "LOGO+";
  return out + key;
}

}  // namespace tess::keys
