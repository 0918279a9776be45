#include "platform/x11/X11GlobalShortcut.h"

#include <xcb/xcb.h>

#include <QTimer>
#include <algorithm>

#include "platform/x11/X11Connection.h"

namespace tess::x11 {

namespace {

constexpr std::uint32_t kNumLock = 0xff7f, kScrollLock = 0xff14, kCapsLock = 0xffe5, kAltL = 0xffe9,
                        kAltR = 0xffea, kMetaL = 0xffe7, kSuperL = 0xffeb, kSuperR = 0xffec;
constexpr std::uint8_t kBadAccess = 10;

struct KeyMap {
  std::uint8_t min = 0;
  int perCode = 0;
  std::vector<std::uint32_t> syms;  // perCode for each keycode from min on
  std::uint32_t at(std::uint8_t code, int level) const {
    const std::size_t i = static_cast<std::size_t>(code - min) * perCode + level;
    return level < perCode && i < syms.size() ? syms[i] : 0;
  }
};

KeyMap keyMap(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  KeyMap k;
  k.min = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  Reply<xcb_get_keyboard_mapping_reply_t> r(xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, k.min, static_cast<std::uint8_t>(count)), nullptr));
  if (!r) return k;
  k.perCode = r->keysyms_per_keycode;
  const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(r.get());
  k.syms.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(r.get()));
  return k;
}

}  // namespace

std::unique_ptr<X11GlobalShortcut> X11GlobalShortcut::create() {
  auto c = Connection::open();
  if (!c) return nullptr;
  return std::unique_ptr<X11GlobalShortcut>(new X11GlobalShortcut(std::move(c)));
}

X11GlobalShortcut::X11GlobalShortcut(std::unique_ptr<Connection> c) : conn_(std::move(c)) {
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_->get()),
                                                QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &X11GlobalShortcut::drain);
}

X11GlobalShortcut::~X11GlobalShortcut() {
  release();
  xcb_flush(conn_->get());
}

void X11GlobalShortcut::setChord(std::optional<keys::Chord> chord) {
  release();
  chord_ = chord;
  if (!chord_) {
    report(State::None);
    return;
  }
  readKeyboard();
  grab();
}

void X11GlobalShortcut::release() {
  for (std::uint8_t code : keycodes_)
    for (std::uint16_t m : grabbed_) xcb_ungrab_key(conn_->get(), code, conn_->root(), m);
  grabbed_.clear();
}

void X11GlobalShortcut::readKeyboard() {
  xcb_connection_t* c = conn_->get();
  const KeyMap k = keyMap(c);
  keys::X11Modifiers m;
  m.lock = 0;
  Reply<xcb_get_modifier_mapping_reply_t> mm(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (mm) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mm.get());
    const int per = mm->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
      const auto bit = static_cast<std::uint16_t>(1u << mod);
      for (int i = 0; i < per; ++i) {
        const xcb_keycode_t code = codes[mod * per + i];
        if (!code) continue;
        for (int level = 0; level < k.perCode; ++level) {
          const std::uint32_t s = k.at(code, level);
          if (s == kNumLock) m.numLock = bit;
          if (s == kScrollLock) m.scrollLock = bit;
          if (s == kCapsLock) m.lock = bit;
          // Alt and Super as the toolkits read them: the first bit carrying the key.
          if ((s == kAltL || s == kAltR || s == kMetaL) && !m.alt && mod > 2) m.alt = bit;
          if ((s == kSuperL || s == kSuperR) && !m.super && mod > 2) m.super = bit;
        }
      }
    }
  }
  // The core protocol's Lock modifier is the Caps Lock light even with no key on it.
  if (!m.lock) m.lock = XCB_MOD_MASK_LOCK;
  mods_ = m;

  // Every key that gives the keysym, on its first level, else on its shifted one.
  keycodes_.clear();
  const std::optional<std::uint32_t> sym = keys::x11Keysym(chord_->key);
  bool shifted = false;
  for (int level = 0; level < 2 && keycodes_.empty() && sym; ++level) {
    for (int code = k.min; code < k.min + static_cast<int>(k.syms.size() / std::max(k.perCode, 1));
         ++code)
      if (k.at(static_cast<std::uint8_t>(code), level) == *sym)
        keycodes_.push_back(static_cast<std::uint8_t>(code));
    shifted = level == 1;
  }
  const auto mask = keys::x11Mask(chord_->mods, shifted, mods_);
  if (keycodes_.empty() || !mask) {
    keycodes_.clear();
    mask_ = 0;
    return;
  }
  mask_ = *mask;
}

void X11GlobalShortcut::grab() {
  xcb_connection_t* c = conn_->get();
  if (keycodes_.empty()) {
    report(State::Failed, QStringLiteral("the keyboard has no such key"));
    return;
  }
  const std::vector<std::uint16_t> masks = keys::withLocks(mask_, mods_);
  std::vector<std::pair<std::uint16_t, xcb_void_cookie_t>> asked;
  for (std::uint8_t code : keycodes_)
    for (std::uint16_t m : masks)
      asked.emplace_back(m, xcb_grab_key_checked(c, 1, conn_->root(), m, code, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC));
  bool taken = false, failed = false;
  grabbed_ = masks;
  for (auto& [m, cookie] : asked) {
    Reply<xcb_generic_error_t> e(xcb_request_check(c, cookie));
    if (!e) continue;
    if (e->error_code == kBadAccess)
      taken = true;
    else
      failed = true;
  }
  // A key half taken would work with some lights and not others: all or nothing.
  if (taken || failed) release();
  xcb_flush(c);
  // Events read while waiting for the answers sit in XCB's queue, not on the socket.
  QTimer::singleShot(0, this, &X11GlobalShortcut::drain);
  if (taken)
    report(State::Taken);
  else if (failed)
    report(State::Failed, QStringLiteral("the X server refused the key grab"));
  else
    report(State::Active);
}

void X11GlobalShortcut::drain() {
  xcb_connection_t* c = conn_->get();
  bool remap = false;
  while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
    Reply<xcb_generic_event_t> owned(ev);
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
      const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(ev);
      if (grabbed_.empty() ||
          std::find(keycodes_.begin(), keycodes_.end(), k->detail) == keycodes_.end() ||
          !keys::x11StateMatches(k->state, mask_, mods_))
        continue;
      if (type == XCB_KEY_RELEASE) {
        lastRelease_ = k->time;
      } else if (k->time != lastRelease_) {
        // Autorepeat sends a release and a press at one time: one capture per press.
        emit activated();
      }
    } else if (type == XCB_MAPPING_NOTIFY) {
      remap = true;
    }
  }
  // A new keyboard layout or modifier map: the same chord on the keys that now give it.
  if (remap && chord_) setChord(chord_);
}

}  // namespace tess::x11
