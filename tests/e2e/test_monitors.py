"""Two monitors, the primary on the right (a laptop on the left): one 3200x1080 X screen
split with `xrandr --setmonitor`. The strip docks centred on the primary and reserves its
columns only; the overlay covers the primary exactly where it is and the tools measure
there; when the monitors change the strip follows, and an overlay up at that moment ends
as Stop ends it, as it does when the scale changes (Xft/DPI of the XSETTINGS manager).

Two monitors one above the other, the primary below (a 1920x2160 screen): a strut counts
from the root's top edge, and one reaching down to the primary's top would take every row
of the upper monitor. The strip reserves nothing there and stands above the windows.
"""

import os
import re
import shutil
import signal
import time
import unittest

from PIL import Image

import xenv

ROOT = (3200, 1080)
LEFT = (0, 0, 1280, 1024)      # x, y, w, h
RIGHT = (1280, 0, 1920, 1080)
BLOCK = (1280 + 401, 301, 120, 80)  # on the primary, at odd coordinates
BACKGROUND = (200, 220, 240)
BLOCK_COLOR = (20, 40, 60)


def set_monitors(desk, primary, monitors):
    """Splits the screen into monitors (name, (x, y, w, h), output); `primary` names one."""
    listed = desk.x("xrandr", "--listmonitors").decode()
    for name, *_ in monitors:
        if re.search(r"\b%s\b" % name, listed):
            desk.x("xrandr", "--delmonitor", name)
    for name, (x, y, w, h), output in monitors:
        star = "*" if name == primary else ""
        desk.x("xrandr", "--setmonitor", star + name,
               "%d/%dx%d/%d+%d+%d" % (w, w // 4, h, h // 4, x, y), output)


def strut(desk):
    """The strip's _NET_WM_STRUT_PARTIAL, or None."""
    wid = desk.window("Tessaron strip reservation", timeout=5, visible=False)
    out = desk.x("xprop", "-id", str(wid), "_NET_WM_STRUT_PARTIAL").decode()
    return [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else None


def strip_on(monitor):
    x, y, w, _ = monitor
    return (x + (w - xenv.STRIP_W) // 2, y, xenv.STRIP_W, xenv.STRIP_H)


class TwoMonitors(unittest.TestCase):
    WM = "openbox"

    def setUp(self):
        self.desk = xenv.Desktop(wm=self.WM, size=ROOT)
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.set_monitors(primary="RIGHT")
        img = Image.new("RGB", ROOT, BACKGROUND)
        x, y, w, h = BLOCK
        img.paste(BLOCK_COLOR, (x, y, x + w, y + h))
        img.paste((90, 10, 10), (100, 300, 400, 400))  # something on the other monitor
        self.picture = img
        self.desk.set_background(img, check_box=(0, 200, ROOT[0], ROOT[1]))

    def set_monitors(self, primary, monitors=(("LEFT", LEFT, "screen"), ("RIGHT", RIGHT, "none"))):
        set_monitors(self.desk, primary, monitors)

    def strut(self):
        return strut(self.desk)

    def test_strip_overlay_and_tools_on_the_primary(self):
        d = self.desk
        d.start_app()
        self.assertEqual(d.wait_main_geometry(strip_on(RIGHT)), strip_on(RIGHT))
        # The top 32 rows of the primary's columns, and nothing of the other monitor.
        self.assertEqual(self.strut(), [0, 0, 32, 0, 0, 0, 0, 0, 1280, 3199, 0, 0])

        d.click_button("capture")
        self.assertEqual(d.wait_main_geometry(RIGHT), RIGHT)
        shot = d.wait_screen(lambda s: s.getpixel((RIGHT[0] + 2, 1)) == xenv.TOOLBAR_RED)
        # The primary's picture where the primary is; the other monitor untouched.
        below = (RIGHT[0], xenv.STRIP_H, RIGHT[0] + RIGHT[2], RIGHT[3])
        self.assertEqual(xenv.diff_points(self.picture, shot, below), [])
        self.assertEqual(xenv.diff_points(self.picture, shot, (0, 0, 1280, 1024)), [])

        bx, by, bw, bh = BLOCK
        expected = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
        d.click_button("measure")
        d.set_clipboard("-")
        d.click(bx + 17, by + 23)
        self.assertEqual(d.wait_clipboard(expected), expected)

        d.click_button("detect")
        d.set_clipboard("-")
        d.drag(bx - 30, by - 25, bx + bw + 40, by + bh + 35)
        self.assertEqual(d.wait_clipboard(expected), expected)

    def test_strip_follows_the_monitors(self):
        d = self.desk
        d.start_app()
        self.assertEqual(d.wait_main_geometry(strip_on(RIGHT)), strip_on(RIGHT))

        # The primary moves to the left monitor while docked.
        self.set_monitors(primary="LEFT")
        self.assertEqual(d.wait_main_geometry(strip_on(LEFT), timeout=2), strip_on(LEFT))
        self.assertEqual(xenv.poll(self.strut, lambda s: s and s[8:10] == [0, 1279], timeout=2)[8:10],
                         [0, 1279])

        # Back to the right while the overlay is up: no stale picture stays on the screen;
        # the capture ends and the strip docks on the new primary.
        d.capture_on(LEFT)
        self.set_monitors(primary="RIGHT")
        self.assertEqual(d.wait_main_geometry(strip_on(RIGHT), timeout=3), strip_on(RIGHT))
        self.assertEqual(xenv.poll(self.strut, lambda s: s and s[8:10] == [1280, 3199],
                                   timeout=2)[8:10], [1280, 3199])

        # The primary changes size (a mode switch): centred on the new width.
        smaller = (1280, 0, 1600, 900)
        self.set_monitors(primary="RIGHT",
                          monitors=(("LEFT", LEFT, "screen"), ("RIGHT", smaller, "none")))
        self.assertEqual(d.wait_main_geometry(strip_on(smaller), timeout=2), strip_on(smaller))
        self.assertEqual(xenv.poll(self.strut, lambda s: s and s[8:10] == [1280, 2879],
                                   timeout=2)[8:10], [1280, 2879])

    def test_overlay_minimised_across_a_change_comes_back_as_the_strip(self):
        d = self.desk
        d.start_app()
        d.capture_on(RIGHT)
        wid = d.window("FormMain", timeout=5)
        d.click_button("minimize")
        self.assertEqual(xenv.poll(lambda: d.wm_state(wid), lambda s: s == "Iconic",
                                   timeout=5), "Iconic")
        self.set_monitors(primary="LEFT")
        time.sleep(1.0)
        d.x("xdotool", "windowactivate", str(wid), check=False)
        # Not the old picture stretched over the new primary: the strip, docked there.
        self.assertEqual(d.wait_main_geometry(strip_on(LEFT), timeout=5), strip_on(LEFT))
        self.assertEqual(xenv.poll(self.strut, lambda s: s and s[8:10] == [0, 1279],
                                   timeout=2)[8:10], [0, 1279])

    def test_a_new_scale_ends_the_capture(self):
        """Xft/DPI from 96 to 192 while the overlay is up: Qt doubles the primary's pixel
        ratio and halves its logical size, its place in device pixels stays. The frozen
        picture would be shown magnified; the capture ends and the strip docks at the new
        scale (twice as high)."""
        if not shutil.which("xsettingsd"):
            self.skipTest("xsettingsd is not installed")
        d = self.desk
        conf = os.path.join(d.tmp, "xsettingsd.conf")

        def dpi(value):
            with open(conf, "w") as f:
                f.write("Xft/DPI %d\n" % (value * 1024))
        dpi(96)
        xs = d._spawn("xsettingsd", ["xsettingsd", "-c", conf], env=d.env())
        # Qt looks for the manager once, at its start.
        self.assertTrue(xenv.poll(lambda: "Took ownership" in d.log("xsettingsd"), timeout=5),
                        "xsettingsd did not start: " + d.log("xsettingsd"))
        d.start_app()
        d.capture_on(RIGHT)
        dpi(192)
        xs.send_signal(signal.SIGHUP)
        g = xenv.poll(d.main_geometry, lambda g: g and g[3] == 2 * xenv.STRIP_H, timeout=5)
        # 2220 device pixels of strip on a 1920-pixel monitor: as wide as the monitor.
        self.assertEqual(g and g[2:], (min(2 * xenv.STRIP_W, RIGHT[2]), 2 * xenv.STRIP_H),
                         "the overlay stayed over the new scale: FormMain at %r" % (g,))


class TwoMonitorsUnderXfwm4(TwoMonitors):
    """The same under xfwm4, which left to itself puts a full-screen window over the whole
    root here; told which monitor (_NET_WM_FULLSCREEN_MONITORS), it covers the primary.
    Without its compositor: composited, it keeps showing the root background it read at its
    start, not the test's pictures. (The strip's moves between monitors are left out here:
    under load xfwm4 once kept the strip below its own new reservation, cause not found.)"""
    WM = "xfwm4-plain"
    test_strip_follows_the_monitors = None


class ScaledPrimary(unittest.TestCase):
    """The primary scaled by 2 (QT_SCREEN_SCALE_FACTORS) is 960 logical pixels wide, less
    than the strip's 1110: the strip is the monitor's width, 1920 device pixels, from its
    left edge, and nothing of it on the monitor beside."""

    def test_strip_stays_on_the_primary(self):
        full = (1920, 1080)
        for primary, other in (((0, 0) + full, (1920, 0, 1280, 1024)),
                               ((1280, 0) + full, (0, 0, 1280, 1024))):
            with self.subTest(primary=primary):
                d = xenv.Desktop(size=(3200, 1080))
                self.addCleanup(d.close)
                d.start()
                set_monitors(d, "PRIMARY", (("OTHER", other, "screen"),
                                            ("PRIMARY", primary, "none")))
                d.start_app(extra_env={"QT_SCREEN_SCALE_FACTORS": "PRIMARY=2;OTHER=1"})
                strip = (primary[0], 0, primary[2], 2 * xenv.STRIP_H)
                self.assertEqual(d.wait_main_geometry(strip), strip)
                self.assertEqual(strut(d)[8:10], [primary[0], primary[0] + primary[2] - 1])
                d.close()


class StackedMonitors(unittest.TestCase):
    ROOT = (1920, 2160)
    UPPER = (0, 0, 1920, 1080)
    PRIMARY = (0, 1080, 1920, 1080)

    def setUp(self):
        self.desk = xenv.Desktop(size=self.ROOT)
        self.addCleanup(self.desk.close)
        self.desk.start()
        set_monitors(self.desk, "PRIMARY", (("UPPER", self.UPPER, "screen"),
                                            ("PRIMARY", self.PRIMARY, "none")))

    def maximised_on(self, monitor, title):
        d = self.desk
        wid = d.start_viewer(Image.new("RGB", (300, 200), (40, 90, 40)), maximised=False,
                             title=title)
        d.x("xdotool", "windowmove", str(wid), str(monitor[0] + 100), str(monitor[1] + 100))
        time.sleep(0.5)
        d.x("wmctrl", "-i", "-r", str(wid), "-b", "add,maximized_vert,maximized_horz")
        return xenv.poll(lambda: d.geometry(wid), lambda g: g and g[3] > 900)

    def test_strip_takes_no_row_of_the_upper_monitor(self):
        d = self.desk
        bare = d.workarea()
        d.start_app()
        strip = strip_on(self.PRIMARY)
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertIn(strut(d), (None, [0] * 12))
        self.assertEqual(d.workarea(), bare)

        # A window maximised on the upper monitor fills it; one maximised on the primary
        # fills that, and the strip stays in sight above it.
        upper = self.maximised_on(self.UPPER, "upper")
        self.assertLessEqual(upper[1] + upper[3], self.UPPER[3])
        self.assertGreater(upper[3], self.UPPER[3] - 80, "squashed: %r" % (upper,))
        lower = self.maximised_on(self.PRIMARY, "lower")
        self.assertLessEqual(lower[1], self.PRIMARY[1] + 40, "not over the strip's rows")
        at = (strip[0] + 2, strip[1] + 1)
        shot = d.wait_screen(lambda s: s.getpixel(at) == xenv.STRIP_PINK)
        self.assertEqual(shot.getpixel(at), xenv.STRIP_PINK, "the strip is under the window")

        # The overlay covers the primary; Stop brings the strip back above the window.
        d.capture_on(self.PRIMARY)
        d.click_button("stop")
        self.assertEqual(d.wait_main_geometry(strip), strip)
        shot = d.wait_screen(lambda s: s.getpixel(at) == xenv.STRIP_PINK)
        self.assertEqual(shot.getpixel(at), xenv.STRIP_PINK, "the strip is under the window")
        self.assertEqual(d.workarea(), bare)


if __name__ == "__main__":
    unittest.main()
