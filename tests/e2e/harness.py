"""What every desktop of the end-to-end tests has in common, whatever runs it: waiting for a
state with a clear message when it does not come, the pointer and the keyboard, the
clipboard, the screen's pictures, and where the program's controls are.

    xenv.Desktop     Xvfb and an X window manager (xdotool, xclip, import)
    wlenv.Desktop    headless sway (the tests' wl_pointer, wtype, wl-clipboard, grim)
    winenv.WineDesktop  the Windows build under Wine on an xenv.Desktop

Each of them implements the few primitives marked below; the rest (hover, click, drag,
wait_screen, set_clipboard, wait_clipboard, the layout) is here, once. Every desktop made
is closed at the end even when nobody calls close(): when the test process ends, and when
it is stopped from outside (ctest's timeout sends SIGTERM), so that no server, compositor
or program of a test outlives it.

Keys are named as xdotool names them, on every desktop: "Escape", "Return", "alt+c",
"ctrl+shift+s".

Where the controls are is asked of the program itself (tessaron --describe-layout, once
per test process): the tests click the buttons where the program put them.
"""

import atexit
import json
import os
import signal
import subprocess
import time

# The strip as the tests expect it: 1110 x 32 logical pixels (README: "reserves the top 32
# rows"), light red while docked, pure red on the overlay.
STRIP_W, STRIP_H = 1110, 32
TOOLBAR_RED = (255, 0, 0)  # the toolbar while the overlay is up
STRIP_PINK = (255, 89, 89)  # the toolbar in the docked strip

# The tests' words for the toolbar's buttons and the Setting window's check boxes, and the
# program's object names for them.
BUTTON_NAMES = {
    "capture": "BtnCapture",
    "measure": "BtnMeasure",
    "detect": "BtnDetectObject",
    "multi": "BtnMultiObject",
    "color": "BtnColor",
    "stop": "BitBtn1",
    "setting": "BtnSetting",
    "minimize": "BtnMinimize",
    "exit": "BtnEXIT",
    "about": "BtnAbout",
}
SETTING_BOX_NAMES = {
    "capture_every_tool": "CB_CaptureScreen",
    "save_transparent": "CB_SaveTransparent",
}


class HarnessError(AssertionError):
    """The desktop could not be brought into the state a test needs."""


# ---------------------------------------------------------------------------- waiting

def pids_with_environ(entry, exclude=()):
    """The processes whose environment holds `entry` (bytes, "NAME=value"), or the entry
    followed by "," and more (dbus-daemon adds ",guid=..." to the address it hands on): how
    a desktop finds what its bus or compositor started, whose parent is init by then."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in exclude or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if any(v == entry or v.startswith(entry + b",") for v in f.read().split(b"\0")):
                    found.append(int(name))
        except OSError:
            continue
    return found


def poll(fn, ok=bool, timeout=10.0, interval=0.05):
    """Calls fn until ok(value) holds or the time is up; returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = fn()
        if ok(value) or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def wait_until(fn, ok=bool, timeout=10.0, interval=0.05, what=None):
    """As poll(), but a value that never satisfies ok raises HarnessError naming `what`, the
    time waited and the last value seen."""
    value = poll(fn, ok, timeout, interval)
    if not ok(value):
        seen = repr(value)
        if len(seen) > 300:
            seen = seen[:300] + "..."
        raise HarnessError("%s: not within %g s (last seen: %s)"
                           % (what or getattr(fn, "__name__", "the wait"), timeout, seen))
    return value


# ---------------------------------------------------------------------------- clean-up

_live = []  # desktops not closed yet, oldest first


def _close_all():
    for desk in reversed(list(_live)):
        try:
            desk.close()
        except Exception:  # the others still go
            pass


def _stop_on_term(signum, _frame):
    _close_all()
    os._exit(128 + signum)


signal.signal(signal.SIGTERM, _stop_on_term)
atexit.register(_close_all)


# ---------------------------------------------------------------------------- layout

class Layout:
    """The program's own account of its controls (tessaron --describe-layout): rectangles
    (x, y, w, h) in logical pixels, toolbar controls from the strip's top-left corner, check
    boxes from the Setting window's client area."""

    def __init__(self, data):
        self.data = data
        self.toolbar = {c["name"]: (c["x"], c["y"], c["w"], c["h"]) for c in data["toolbar"]}
        self.texts = {c["name"]: c["text"] for c in data["toolbar"]}
        setting = data["setting"]
        self.setting_size = (setting["w"], setting["h"])
        self.setting_boxes = {b["name"]: (b["x"], b["y"], b["w"], b["h"])
                              for b in setting["boxes"]}
        # The capture shortcut's line: KeyCapture, BtnClearKey, LabelKeyStatus.
        self.setting_shortcut = {c["name"]: (c["x"], c["y"], c["w"], c["h"])
                                 for c in setting.get("shortcut", [])}
        missing = [n for n in BUTTON_NAMES.values() if n not in self.toolbar] + \
                  [n for n in SETTING_BOX_NAMES.values() if n not in self.setting_boxes]
        if missing:
            raise HarnessError("the program describes no %s: %r" % (", ".join(missing), data))

    def button(self, name):
        """A toolbar control by the tests' word ("capture") or its object name."""
        return self.toolbar[BUTTON_NAMES.get(name, name)]

    def setting_box(self, name):
        return self.setting_boxes[SETTING_BOX_NAMES.get(name, name)]


_layouts = {}


def program_layout(argv=None, env=None, timeout=60):
    """The Layout the program prints for `argv` (default: TESSARON_BIN --describe-layout),
    asked once per process and command."""
    if argv is None:
        argv = [program_binary(), "--describe-layout"]
    key = tuple(argv)
    if key not in _layouts:
        r = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
        if r.returncode != 0:
            raise HarnessError("%s failed (%d): %s" % (" ".join(argv), r.returncode,
                                                       r.stderr.decode(errors="replace")))
        try:
            data = json.loads(r.stdout.decode(errors="replace"))
        except ValueError as e:
            raise HarnessError("%s printed no JSON (%s): %r" % (" ".join(argv), e, r.stdout))
        _layouts[key] = Layout(data)
    return _layouts[key]


def program_binary():
    binary = os.environ.get("TESSARON_BIN")
    if not binary or not os.access(binary, os.X_OK):
        raise HarnessError("TESSARON_BIN must name the built tessaron binary (got %r)" % binary)
    return binary


# ---------------------------------------------------------------------------- desktop

class Desktop:
    """The common part of a test desktop. A desktop implements:

        move(x, y), down(button), up(button)   the pointer, in the screen's device pixels
        device_width()                         the screen's width in device pixels
        key(*keys), keydown(key), keyup(key), type_text(text)
        clipboard()                            its text, or None
        _own_clipboard(text)                   starts a process that offers `text`
        screenshot()                           the whole screen, an RGB PIL image
        close()                                stops everything it started; calls forget()
    """

    SCREEN_POLL = 0.1  # seconds between two screenshots while waiting for the screen

    def __init__(self):
        _live.append(self)

    def forget(self):
        """No longer closed at exit (close() calls it)."""
        if self in _live:
            _live.remove(self)

    @property
    def layout(self):
        return program_layout()

    # -- pointer
    def move_path(self, x0, y0, x1, y1, steps=8):
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.02)

    def hover(self, x, y):
        """Puts the pointer on (x, y) with a real motion event (from a few pixels away)."""
        self.move(x + 3 if x + 3 < self.device_width() else x - 3, y)
        time.sleep(0.03)
        self.move(x, y)

    def click(self, x, y, button=1):
        self.hover(x, y)
        time.sleep(0.05)
        self.down(button)
        time.sleep(0.05)
        self.up(button)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.hover(x0, y0)
        time.sleep(0.05)
        self.down()
        time.sleep(0.05)
        self.move_path(x0, y0, x1, y1, steps)
        time.sleep(0.05)
        self.up()

    # -- clipboard
    def set_clipboard(self, text):
        """Puts `text` on the clipboard (owned by a process of ours, stopped in close()), so
        that a later read proves the program wrote the clipboard afresh."""
        self._own_clipboard(text)
        wait_until(self.clipboard, lambda v: v == text, timeout=5,
                   what="a marker %r on the clipboard" % text)

    def wait_clipboard(self, expected, timeout=5):
        """The clipboard once it equals `expected`, or whatever it holds when time is up."""
        return poll(self.clipboard, lambda v: v == expected, timeout=timeout)

    # -- screen
    def wait_screen(self, ok, timeout=10):
        """Screenshots until ok(image) holds or the time is up; returns the last one."""
        return poll(self.screenshot, ok, timeout=timeout, interval=self.SCREEN_POLL)
