"""Two monitors, the primary on the right (a laptop on the left): one 3200x1080 X screen
split with `xrandr --setmonitor`. The strip docks centred on the primary and reserves its
columns only; the overlay covers the primary exactly where it is and the tools measure
there; when the monitors change the strip follows, and an overlay up at that moment ends
as Stop ends it, as it does when the scale changes (Xft/DPI of the XSETTINGS manager).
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


def strip_on(monitor):
    x, y, w, _ = monitor
    return (x + (w - xenv.STRIP_W) // 2, y, xenv.STRIP_W, xenv.STRIP_H)


class TwoMonitors(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop(size=ROOT)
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
        d = self.desk
        listed = d.x("xrandr", "--listmonitors").decode()
        for name, *_ in monitors:
            if re.search(r"\b%s\b" % name, listed):
                d.x("xrandr", "--delmonitor", name)
        for name, (x, y, w, h), output in monitors:
            star = "*" if name == primary else ""
            d.x("xrandr", "--setmonitor", star + name,
                "%d/%dx%d/%d+%d+%d" % (w, w // 4, h, h // 4, x, y), output)

    def strut(self):
        wid = self.desk.window("Tessaron strip reservation", timeout=5, visible=False)
        out = self.desk.x("xprop", "-id", str(wid), "_NET_WM_STRUT_PARTIAL").decode()
        return [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else None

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
        self.assertEqual(g and g[2:], (2 * xenv.STRIP_W, 2 * xenv.STRIP_H),
                         "the overlay stayed over the new scale: FormMain at %r" % (g,))


if __name__ == "__main__":
    unittest.main()
