#!/usr/bin/python3
"""gt.py: drives the lab's headless GNOME Shell from outside (run with Debian's /usr/bin/python3,
which has python3-gi).

Everything goes over the lab's session bus: input, windows and the clipboard through the lab's
extension (io.github.tessaron.GnomeLab, see extension/), screenshots through GNOME Shell's own
org.gnome.Shell.Screenshot.

The bus is the one in $GNOME_LAB/env when GNOME_LAB names a running lab, else
DBUS_SESSION_BUS_ADDRESS (both come with the line that `start` prints).

As a module (put the kit's folder on sys.path):
    import gt
    gt.click(460, 55); gt.key('Alt_L', 'c'); gt.windows(); gt.shot('s.png'); gt.clip_text()
As a command:
    gt.py move X Y | click X Y [BUTTON] | drag X0 Y0 X1 Y1 | key NAME... | type TEXT
    gt.py windows | find TITLE | maximize ID | activate ID | close ID | window-image ID OUT.png
    gt.py clip | set-clip TEXT | overview-hide | workarea | state | shot OUT.png [X Y W H]
    gt.py eval 'JS'
Key names are Clutter keyval names without KEY_: Alt_L, Control_L, Shift_L, Escape, Return,
Tab, a..z, F1, ...; `key Alt_L c` presses Alt, then c, and releases them in reverse order.
Window ids are the compositor's (the "id" of `windows`); titles are matched exactly.
"""
import json
import os
import sys
import time

from gi.repository import Gio, GLib

_bus = None


def bus_address():
    addr = os.environ.get('DBUS_SESSION_BUS_ADDRESS', '')
    lab = os.environ.get('GNOME_LAB')
    if lab and os.path.exists(os.path.join(lab, 'env')):
        # The lab's own line wins over an unrelated session bus of the caller.
        for word in open(os.path.join(lab, 'env')).read().split():
            if word.startswith('DBUS_SESSION_BUS_ADDRESS='):
                addr = word.split('=', 1)[1].strip("'\"")
    if not addr:
        sys.exit('gt.py: no DBUS_SESSION_BUS_ADDRESS (eval the line that start printed) and no $GNOME_LAB/env')
    return addr


def bus():
    global _bus
    if _bus is None:
        _bus = Gio.DBusConnection.new_for_address_sync(
            bus_address(),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
    return _bus


def ev(code, timeout_ms=30000):
    """Evaluates JavaScript inside GNOME Shell; returns its value (through JSON)."""
    r = bus().call_sync('io.github.tessaron.GnomeLab', '/io/github/tessaron/GnomeLab',
                        'io.github.tessaron.GnomeLab', 'Eval', GLib.Variant('(s)', (code,)),
                        None, 0, timeout_ms, None)
    ok, s = r.unpack()
    if not ok:
        raise RuntimeError(s)
    return json.loads(s) if s else None


# --- pointer and keyboard (the extension's virtual devices) ---------------------------------

def move(x, y, settle=True):
    """Moves the pointer; with settle, waits (up to 1 s) until the shell has it there: a button
    pressed right after a move the shell has not applied yet lands at the old position."""
    ev(f'lab.move({float(x)}, {float(y)})')
    if settle:
        want = [int(x), int(y)]
        for _ in range(2):
            if wait_for(lambda: pointer() == want, 0.5, 0.01):
                return
            ev(f'lab.move({float(x)}, {float(y)})')
        raise RuntimeError(f'the pointer did not get to {want}: at {pointer()}')


def button(b=1, down=True):
    ev(f'lab.button({int(b)}, {str(bool(down)).lower()})')


def click(x, y, b=1, hold=0.05):
    move(x, y)
    time.sleep(0.05)
    button(b, True)
    time.sleep(hold)
    button(b, False)


def drag(x0, y0, x1, y1, steps=10, b=1):
    move(x0, y0)
    time.sleep(0.1)
    button(b, True)
    time.sleep(0.1)
    for i in range(1, steps + 1):
        move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, settle=(i == steps))
        time.sleep(0.03)
    time.sleep(0.1)
    button(b, False)


def key(*names, hold=0.03):
    """key('Alt_L', 'c'): presses the keys in order and releases them in reverse."""
    for n in names:
        ev(f'lab.key({json.dumps(n)}, true)')
        time.sleep(hold)
    for n in reversed(names):
        ev(f'lab.key({json.dumps(n)}, false)')
        time.sleep(hold)


_KEYNAMES = {'/': 'slash', '-': 'minus', '.': 'period', '_': 'underscore', ' ': 'space', ':': 'colon',
             ',': 'comma', '#': 'numbersign', '=': 'equal', '+': 'plus'}


def type_text(text):
    for ch in text:
        name = _KEYNAMES.get(ch, ch)
        if ch.isupper():
            key('Shift_L', name)
        else:
            key(name)


def pointer():
    return ev('lab.pointer()')


# --- windows ------------------------------------------------------------------------------

def windows():
    """The windows, bottom to top: id, title, wm_class, pid, client ('wayland' or 'x11'), type,
    layer (Meta.StackLayer name: NORMAL, TOP, DOCK, ...), above, focus, minimized, maximized,
    fullscreen, decorated, showing, frame [x, y, w, h], buffer [x, y, w, h]."""
    return ev('lab.windows()')


def find(title=None, pred=None):
    """The topmost window with this title (or for which pred(w) holds), or None."""
    for w in reversed(windows()):
        if (title is None or w['title'] == title) and (pred is None or pred(w)):
            return w
    return None


def wait_for(fn, timeout=10.0, step=0.05):
    """Polls fn() until it returns something true; returns that, or None after timeout."""
    end = time.monotonic() + timeout
    while True:
        v = fn()
        if v:
            return v
        if time.monotonic() > end:
            return None
        time.sleep(step)


def maximize(wid):
    ev(f'lab.maximize({json.dumps(str(wid))})')


def move_frame(wid, x, y):
    ev(f'lab.moveFrame({json.dumps(str(wid))}, {int(x)}, {int(y)})')


def unmaximize(wid):
    ev(f'lab.unmaximize({json.dumps(str(wid))})')


def activate(wid):
    ev(f'lab.activate({json.dumps(str(wid))})')


def close(wid):
    ev(f'lab.close({json.dumps(str(wid))})')


def window_image(wid, path):
    """The window's own pixels (its buffer rectangle), whatever covers it on the screen."""
    return ev(f'lab.windowImage({json.dumps(str(wid))}, {json.dumps(os.path.abspath(path))})')


def workarea():
    return ev('lab.workArea()')


def state():
    """startingUp, overview (shown or animating), modal (count of modal grabs, e.g. a
    permission dialog), panel (the top bar's [x, y, w, h] or None), monitors, display and
    xauthority (XWayland's)."""
    return ev('lab.state()')


def hide_overview(timeout=10.0):
    ev('lab.hideOverview()')
    return wait_for(lambda: not state()['overview'], timeout)


# --- clipboard ----------------------------------------------------------------------------

def clip_text(timeout=2.0):
    """The clipboard's text (None when it holds none)."""
    ev('lab.readClipboard()')
    v = wait_for(lambda: ev('lab.clip'), timeout, 0.03)
    return v[0] if v else None


def set_clip(text):
    ev(f'lab.setClipboard({json.dumps(text)})')


# --- screenshots --------------------------------------------------------------------------

def _own_screenshot_name():
    # GNOME Shell 43 answers org.gnome.Shell.Screenshot only for a few well-known bus names;
    # taking org.gnome.Screenshot (gnome-screenshot's) needs no unsafe mode. Replace whoever
    # has it and let the next caller take it from us.
    bus().call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                    GLib.Variant('(su)', ('org.gnome.Screenshot', 3)), None, 0, -1, None)


def shot(path, area=None):
    """A PNG of the whole screen (or of area (x, y, w, h)) in device pixels, without the
    pointer; returns the path written."""
    path = os.path.abspath(path)
    _own_screenshot_name()
    for attempt in range(40):
        try:
            if area:
                r = bus().call_sync('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
                                    'org.gnome.Shell.Screenshot', 'ScreenshotArea',
                                    GLib.Variant('(iiiibs)', tuple(int(v) for v in area) + (False, path)),
                                    None, 0, 30000, None)
            else:
                r = bus().call_sync('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
                                    'org.gnome.Shell.Screenshot', 'Screenshot',
                                    GLib.Variant('(bbs)', (False, False, path)), None, 0, 30000, None)
            ok, name = r.unpack()
            if ok:
                return name
            raise RuntimeError(f'screenshot failed: {name}')
        except GLib.Error as e:
            # The shell learns of the name's new owner asynchronously: retry a moment later.
            if 'AccessDenied' not in str(e) and 'not allowed' not in str(e) or attempt == 39:
                raise
            time.sleep(0.1)
            _own_screenshot_name()


# --- command line -------------------------------------------------------------------------

def _main(argv):
    if not argv or argv[0] in ('-h', '--help'):
        print(__doc__)
        return 0
    cmd, a = argv[0], argv[1:]
    out = None
    if cmd == 'move':
        move(float(a[0]), float(a[1]))
    elif cmd == 'click':
        click(float(a[0]), float(a[1]), int(a[2]) if len(a) > 2 else 1)
    elif cmd == 'drag':
        drag(*(float(v) for v in a[:4]))
    elif cmd == 'key':
        key(*a)
    elif cmd == 'type':
        type_text(' '.join(a))
    elif cmd == 'windows':
        for w in windows():
            print(json.dumps(w))
    elif cmd == 'find':
        out = find(a[0])
    elif cmd == 'maximize':
        maximize(a[0])
    elif cmd == 'activate':
        activate(a[0])
    elif cmd == 'close':
        close(a[0])
    elif cmd == 'window-image':
        out = window_image(a[0], a[1])
    elif cmd == 'clip':
        t = clip_text()
        if t is None:
            return 1
        sys.stdout.write(t)
    elif cmd == 'set-clip':
        set_clip(' '.join(a))
    elif cmd == 'overview-hide':
        return 0 if hide_overview() else 1
    elif cmd == 'workarea':
        out = workarea()
    elif cmd == 'state':
        out = state()
    elif cmd == 'shot':
        shot(a[0], a[1:5] if len(a) >= 5 else None)
    elif cmd == 'eval':
        out = ev(a[0])
    else:
        print(f'gt.py: unknown command {cmd}', file=sys.stderr)
        return 2
    if out is not None:
        print(json.dumps(out))
    return 0


if __name__ == '__main__':
    sys.exit(_main(sys.argv[1:]))
