"""The global Capture Screen shortcut on X11: the program grabs the key on the root window, so
it captures the monitor under the pointer while another application has the keyboard,
whatever lock lights are on; a key another program holds is reported and nothing else
breaks; the key set in the Setting dialog is kept between runs, and a damaged settings file
gives the default and a message. Each Desktop has a configuration folder of its own
(XDG_CONFIG_HOME), so no test sees another's stored key.
"""

import os
import signal
import subprocess
import unittest

from PIL import Image

import xenv
# Every answer of the desktop on stderr, not only those the user must act on.
SHORTCUT_LOG = {"TESSARON_SHORTCUT_LOG": "1"}

DEFAULT_KEY = "ctrl+alt+shift+F9"
F9 = "ffc6"  # its keysym
ROOT = (3200, 1080)
OTHER = (0, 0, 1280, 1024)
PRIMARY = (1280, 0, 1920, 1080)
VIEW = (300, 200)  # the other application's picture


def two_monitors(d):
    from test_monitors import set_monitors
    set_monitors(d, "PRIMARY", (("OTHER", OTHER, "screen"), ("PRIMARY", PRIMARY, "none")))


def background():
    img = Image.new("RGB", ROOT, (200, 220, 240))
    img.paste((20, 40, 60), (301, 203, 421, 283))
    img.paste((90, 10, 10), (1780, 300, 2080, 400))
    return img


def settings_file(d):
    return os.path.join(d.folder("config"), "Tessaron", "Tessaron.conf")


def lights(d):
    """(Caps Lock, Num Lock) as the server has them."""
    out = d.x("xset", "q").decode()
    return ("Caps Lock:   on" in out, "Num Lock:    on" in out)


class GlobalShortcut(unittest.TestCase):
    WM = "openbox"
    # The monitors the key is pressed on, the pointer on each in turn: two side by side.
    MONITORS = (OTHER, PRIMARY)

    def start(self, monitors=False):
        two = monitors and len(self.MONITORS) > 1
        d = xenv.Desktop(wm=self.WM, size=ROOT if two else None)
        self.addCleanup(d.close)
        d.start()
        if two:
            two_monitors(d)
        return d

    def wait_output(self, d, text, timeout=10):
        out = xenv.poll(d.app_output, lambda o: text in o, timeout=timeout)
        self.assertIn(text, out)
        return out

    def assert_docked(self, d, monitor=None):
        g = xenv.poll(d.main_geometry, lambda g: g is not None and g[3] == xenv.STRIP_H)
        self.assertIsNotNone(g, "the strip is not docked")
        if monitor:
            self.assertEqual(g[1], monitor[1])
            self.assertTrue(monitor[0] <= g[0] < monitor[0] + monitor[2])

    def assert_stays_docked(self, d):
        g = xenv.poll(d.main_geometry, lambda g: g and g[3] != xenv.STRIP_H, timeout=2)
        self.assertEqual(g and g[3], xenv.STRIP_H, "the key captured")

    def activate(self, d, window):
        # Clicked, as a user gives an application the focus: xfwm4's focus stealing
        # prevention turns down xdotool's activation request now and then.
        x, y, w, h = d.geometry(window)[:4]
        d.click(x + w // 2, y + h // 2)
        self.assertEqual(xenv.poll(d.active_window, lambda a: a == window), window)

    def key_captures(self, d, monitor, focus):
        """With `focus` (another application's window) active and the pointer on `monitor`,
        the key freezes exactly what that monitor showed."""
        self.activate(d, focus)
        d.move(monitor[0] + monitor[2] // 2 + 3, monitor[1] + monitor[3] // 2 + 5)
        before = d.screenshot()
        d.key(DEFAULT_KEY)
        self.assertEqual(d.wait_main_geometry(tuple(monitor)), tuple(monitor),
                         "no overlay over the pointer's monitor")
        x, y, w, h = monitor
        shot = d.wait_screen(lambda s: s.getpixel((x + 2, y + 1)) == xenv.TOOLBAR_RED)
        self.assertEqual(shot.getpixel((x + 2, y + 1)), xenv.TOOLBAR_RED)
        # Exactly what was there (import reads no pointer), the other application's picture
        # included. Its frame is left out: the window manager draws the title bar anew when
        # the program takes the focus, as it does for a click on the strip.
        fx, fy, fw, fh, _ = d.geometry(d.frame(focus))
        cx, cy = d.geometry(focus)[:2]
        want = before.copy()
        want.paste(shot.crop((fx, fy, fx + fw, fy + fh)), (fx, fy))
        want.paste(before.crop((cx, cy, cx + VIEW[0], cy + VIEW[1])), (cx, cy))
        self.assertEqual(xenv.diff_points(want, shot, (x, y + xenv.STRIP_H, x + w, y + h)), [],
                         "(x, y, screen before, overlay)")
        d.key("Escape")
        self.assert_docked(d, self.MONITORS[-1])
        # Docked again, the strip takes the keyboard (as after Stop); only then does the
        # next activation of the other application hold.
        main = d.window("FormMain", timeout=0)
        self.assertEqual(xenv.poll(d.focused_window, lambda f: f == main, timeout=5), main)

    def test_key_from_another_application_with_any_lights(self):
        d = self.start(monitors=True)
        d.set_background(background().crop((0, 0) + d.size))
        primary = self.MONITORS[-1]
        d.start_app(SHORTCUT_LOG)
        self.assert_docked(d, primary)
        self.wait_output(d, "capture shortcut Ctrl+Alt+Shift+F9: Active")
        viewer = d.start_viewer(Image.new("RGB", VIEW, (250, 180, 30)), maximised=False)
        self.assertEqual(lights(d), (False, False))
        for caps, num in ((False, False), (True, True), (True, False), (False, True)):
            with self.subTest(caps_lock=caps, num_lock=num):
                if lights(d)[0] != caps:
                    d.key("Caps_Lock")
                if lights(d)[1] != num:
                    d.key("Num_Lock")
                self.assertEqual(lights(d), (caps, num))
                for monitor in self.MONITORS:
                    self.key_captures(d, monitor, viewer)
        # Held down, the key repeats; it captures once, and the overlay stays up.
        first = self.MONITORS[0]
        self.activate(d, viewer)
        d.move(first[0] + 100, first[1] + 500)
        d.x("xdotool", "keydown", DEFAULT_KEY)
        try:
            self.assertEqual(d.wait_main_geometry(first), first)
        finally:
            d.x("xdotool", "keyup", DEFAULT_KEY)
        self.assertNotIn("Error", d.app_output())

    def test_key_held_by_another_program(self):
        d = self.start()
        # Ctrl+Alt+Shift+F9 without locks, taken first as a desktop's shortcut daemon would.
        holder = subprocess.Popen([os.environ["TESSARON_KEY_GRAB"], F9, str(1 | 4 | 8)],
                                  env=d.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "grabbed")
        d.start_app(SHORTCUT_LOG)
        self.assert_docked(d)
        self.wait_output(d, "capture shortcut Ctrl+Alt+Shift+F9: Taken by another program")
        # The key stays the other program's, and the program works as before.
        d.key(DEFAULT_KEY)
        self.assert_stays_docked(d)
        d.click_button("capture")
        d.wait_overlay()
        d.key("Escape")
        self.assert_docked(d)
        # Once the other program is gone the key is free, but only a new setting asks again.
        holder.kill()
        holder.wait()
        d.click_button("exit")
        self.assertEqual(d.wait_app_exit(), 0)
        d.start_app(SHORTCUT_LOG)
        self.wait_output(d, "capture shortcut Ctrl+Alt+Shift+F9: Active")
        d.key(DEFAULT_KEY)
        d.wait_overlay()

    def test_set_in_the_dialog_kept_between_runs_and_given_back(self):
        d = self.start()
        d.start_app(SHORTCUT_LOG)
        self.assert_docked(d)
        self.wait_output(d, "Ctrl+Alt+Shift+F9: Active")
        wid, (ox, oy) = d.open_settings()
        fx, fy, fw, fh = d.layout.setting_shortcut["KeyCapture"]
        d.click(ox + fx + fw // 2, oy + fy + fh // 2)
        d.key("ctrl+shift+F7")
        self.wait_output(d, "capture shortcut Ctrl+Shift+F7: Active")
        with open(settings_file(d)) as f:
            self.assertIn("capture=Ctrl+Shift+F7", f.read())
        d.key("Escape")  # the dialog closes; the field has let the key go
        # The old key is given back: another program can take it now.
        holder = subprocess.Popen([os.environ["TESSARON_KEY_GRAB"], F9, str(1 | 4 | 8)],
                                  env=d.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "grabbed")
        holder.kill()
        d.key("ctrl+shift+F7")
        d.wait_overlay()
        d.key("Escape")
        self.assert_docked(d)

        # Kept between runs; a killed program gives the key back with its connection.
        d.app.send_signal(signal.SIGKILL)
        d.app.wait(timeout=10)
        d.start_app(SHORTCUT_LOG)
        self.assert_docked(d)
        self.wait_output(d, "capture shortcut Ctrl+Shift+F7: Active")
        d.key("ctrl+shift+F7")
        d.wait_overlay()
        d.key("Escape")
        self.assert_docked(d)

        # Cleared: no key at all, stored as such.
        wid, (ox, oy) = d.open_settings()
        bx, by, bw, bh = d.layout.setting_shortcut["BtnClearKey"]
        d.click(ox + bx + bw // 2, oy + by + bh // 2)
        self.wait_output(d, "capture shortcut (none): No shortcut")
        d.key("Escape")
        d.key("ctrl+shift+F7")
        self.assert_stays_docked(d)
        d.click_button("exit")
        self.assertEqual(d.wait_app_exit(), 0)
        d.start_app(SHORTCUT_LOG)
        self.assert_docked(d)
        self.wait_output(d, "capture shortcut (none): No shortcut")

    def test_damaged_settings_give_the_default_and_a_message(self):
        cases = [
            ("binary junk", b"[Shortcuts]\ncapture=\xff\xfe\x01\x02\n", "cannot be used"),
            ("unknown key", b"[Shortcuts]\ncapture=Ctrl+Banana\n", "cannot be used"),
            ("no modifier", b"[Shortcuts]\ncapture=C\n", "cannot be used"),
            ("two chords", b"[Shortcuts]\ncapture=\"Ctrl+A, Ctrl+B\"\n", "cannot be used"),
            ("a list", b"[Shortcuts]\ncapture=Ctrl+A, Ctrl+B\n", "not a key"),
        ]
        d = self.start()
        path = settings_file(d)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        for name, content, message in cases:
            with self.subTest(name):
                if d.app and d.app.poll() is None:  # left by a failed case
                    d.app.kill()
                    d.app.wait()
                with open(path, "wb") as f:
                    f.write(content)
                d.start_app(SHORTCUT_LOG)
                self.assert_docked(d)
                out = self.wait_output(d, "Ctrl+Alt+Shift+F9, is used. Active")
                self.assertIn(message, out)
                self.assertIn("the default, ", out)
                d.key(DEFAULT_KEY)
                d.wait_overlay()
                d.key("Escape")
                self.assert_docked(d)
                d.click_button("exit")
                self.assertEqual(d.wait_app_exit(), 0)
                # The damaged entry is left as it was: only a key set by the user is written.
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), content)



class GlobalShortcutUnderXfwm4(GlobalShortcut):
    """The key from another application, whatever the lights, and a key another program
    holds, under xfwm4 (without its compositor, which keeps showing the root background of
    its start) on one monitor: xfwm4 counts monitors as GTK does, which leaves out the
    tests' second monitor (one made with `xrandr --setmonitor`, without an output)."""
    WM = "xfwm4-plain"
    MONITORS = ((0, 0, xenv.SCREEN_W, xenv.SCREEN_H),)
    test_set_in_the_dialog_kept_between_runs_and_given_back = None
    test_damaged_settings_give_the_default_and_a_message = None


if __name__ == "__main__":
    unittest.main()
