"""The capture command (tessaron --capture, what a key is bound to) freezes the monitor the
pointer is on, not only the primary: the overlay covers exactly that monitor, the tools
measure and cut out there in its own device pixels at its own scale, Capture Screen on that
overlay captures it again, and Stop docks the strip on the primary. One X screen split into
monitors with `xrandr --setmonitor`; scales per monitor through QT_SCREEN_SCALE_FACTORS.
"""

import io
import os
import subprocess
import time
import unittest

from PIL import Image

import xenv
from test_monitors import set_monitors

BACKGROUND = (200, 220, 240)
BLOCK_COLOR = (20, 40, 60)
PATCH_COLOR = (250, 180, 30)
# (what the row shows, root size, the other monitor, the primary, scale of each)
LAYOUTS = [
    ("left of the primary", (3200, 1080), (0, 0, 1280, 1024), (1280, 0, 1920, 1080), 1, 1),
    ("left at scale 2", (3200, 1080), (0, 0, 1280, 1024), (1280, 0, 1920, 1080), 2, 1),
    ("primary at scale 2", (3200, 1080), (0, 0, 1280, 1024), (1280, 0, 1920, 1080), 1, 2),
    ("above the primary", (1920, 2160), (0, 0, 1920, 1080), (0, 1080, 1920, 1080), 1, 1),
]


def scene(root, other, primary):
    """The background: a 120x80 block with a patch at odd coordinates on the other monitor,
    something else on the primary. Returns (picture, block (x, y, w, h))."""
    img = Image.new("RGB", root, BACKGROUND)
    block = (other[0] + 301, other[1] + 203, 120, 80)
    x, y, w, h = block
    img.paste(BLOCK_COLOR, (x, y, x + w, y + h))
    img.paste(PATCH_COLOR, (x + 17, y + 11, x + 47, y + 30))  # a cut-out off by one shows
    img.paste((90, 10, 10), (primary[0] + 500, primary[1] + 300, primary[0] + 800,
                             primary[1] + 400))
    return img, block


def strip_on(monitor, scale):
    """The docked strip on `monitor` at `scale`: centred, at most the monitor's width."""
    x, y, w, _ = monitor
    logical = w // scale
    width = min(xenv.STRIP_W, logical)
    return (x + (logical - width) // 2 * scale, y, width * scale, xenv.STRIP_H * scale)


class CaptureAnyMonitor(unittest.TestCase):
    WM = "openbox"

    def button(self, d, name, monitor, scale):
        """The middle of a toolbar button on the overlay over `monitor` at `scale`."""
        bx, by, bw, bh = d.layout.button(name)
        return monitor[0] + (bx + bw // 2) * scale, monitor[1] + (by + bh // 2) * scale

    def clipboard_picture(self, d):
        def read():
            r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                               env=d.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               timeout=3)
            if r.returncode != 0 or not r.stdout:
                return None
            img = Image.open(io.BytesIO(r.stdout))
            img.load()
            return img
        return xenv.poll(read, lambda v: v is not None, timeout=10)

    @staticmethod
    def read_png(path):
        """The saved picture as RGB, or None while it is not whole yet."""
        try:
            img = Image.open(path)
            img.load()
            return img.convert("RGB")
        except (OSError, SyntaxError):
            return None

    def wait_overlay_on(self, d, monitor, scale, picture, away_from=None):
        """The overlay over exactly `monitor`, its red toolbar drawn, the monitor's picture
        under it (with `away_from`, a box kept by the tool's marks: below it only)."""
        self.assertEqual(d.wait_main_geometry(tuple(monitor)), tuple(monitor),
                         "the overlay is not over the monitor")
        x, y, w, h = monitor
        below = (x, y + xenv.STRIP_H * scale, x + w, y + h)
        if away_from:
            below = (x, away_from[1] + away_from[3] + 80, x + w, y + h)
        # (Where the window manager first spread the overlay, it is drawn anew once it has
        # taken its monitor's rectangle: the picture is waited for, not only the toolbar.)
        shot = d.wait_screen(lambda s: s.getpixel((x + 2, y + 1)) == xenv.TOOLBAR_RED and
                             not xenv.diff_points(picture, s, below, 1))
        self.assertEqual(shot.getpixel((x + 2, y + 1)), xenv.TOOLBAR_RED)
        self.assertEqual(xenv.diff_points(picture, shot, below), [],
                         "(x, y, picture, screen) under the overlay")

    def test_capture_command_on_the_pointers_monitor(self):
        for name, root, other, primary, other_scale, primary_scale in LAYOUTS:
            with self.subTest(name):
                self.run_layout(root, other, primary, other_scale, primary_scale)

    def run_layout(self, root, other, primary, other_scale, primary_scale):
        d = xenv.Desktop(wm=self.WM, size=root)
        self.addCleanup(d.close)
        d.start()
        set_monitors(d, "PRIMARY", (("OTHER", other, "screen"), ("PRIMARY", primary, "none")))
        picture, block = scene(root, other, primary)
        d.set_background(picture)
        extra = {}
        if (other_scale, primary_scale) != (1, 1):
            extra["QT_SCREEN_SCALE_FACTORS"] = "OTHER=%d;PRIMARY=%d" % (other_scale,
                                                                       primary_scale)
        d.start_app(extra_env=extra)
        docked = strip_on(primary, primary_scale)
        self.assertEqual(d.wait_main_geometry(docked), docked)

        # The pointer on the other monitor, the command from outside.
        d.move(other[0] + other[2] // 2 + 1, other[1] + other[3] // 2 + 1)
        status, out = d.run_again("--capture")
        self.assertEqual(status, 0, out)
        self.wait_overlay_on(d, other, other_scale, picture)

        # Measure: the block in device pixels, wherever the monitor is and at its scale.
        bx, by, bw, bh = block
        expected = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
        d.click(*self.button(d, "measure", other, other_scale))
        d.set_clipboard("-")
        d.click(bx + 63, by + 51)
        self.assertEqual(d.wait_clipboard(expected), expected)

        # Color Pick: the pixel's colour; with Shift, the 10x magnifier around it, each source
        # pixel a 10x10 square of device pixels from its own place.
        X, Y = bx + 17, by + 11  # the patch's top-left pixel, the block's beside it
        d.click(*self.button(d, "color", other, other_scale))
        d.set_clipboard("-")
        d.click(X, Y)
        patch = "#%02X%02X%02X" % PATCH_COLOR
        self.assertEqual(d.wait_clipboard(patch), patch)
        d.hover(X, Y)
        d.keydown("shift")
        try:
            d.down()
            d.up()
        finally:
            d.keyup("shift")

        def magnified(shot):
            return (set(shot.crop((X, Y, X + 10, Y + 10)).getdata()) == {PATCH_COLOR} and
                    set(shot.crop((X - 10, Y - 10, X, Y)).getdata()) == {BLOCK_COLOR})
        self.assertTrue(magnified(d.wait_screen(magnified)), "no 10x magnifier at the pixel")
        d.click(X, Y)  # without Shift: the magnifier goes

        # Detect Object, then its cut-out on the clipboard (Ctrl+C) exact to the pixel.
        d.click(*self.button(d, "detect", other, other_scale))
        d.set_clipboard("-")
        d.drag(bx - 31, by - 27, bx + bw + 41, by + bh + 35)
        self.assertEqual(d.wait_clipboard(expected), expected)
        d.key("ctrl+c")
        img = self.clipboard_picture(d)
        self.assertIsNotNone(img, "no picture on the clipboard after Ctrl+C")
        self.assertEqual(img.size, (bw, bh))
        self.assertEqual(xenv.diff_points(img.convert("RGB"),
                                          picture.crop((bx, by, bx + bw, by + bh))), [],
                         "(x, y, cut-out, picture)")

        # Save Object writes the same cut-out. Its button stands under the object, right-aligned
        # 10 pixels in from its right edge, in that monitor's device pixels.
        d.click(bx + bw - 10 - 50 * other_scale, by + bh + 30 + 12 * other_scale)
        dialog = d.window("Save As", timeout=10)
        self.assertIsNotNone(dialog, "no file dialog after Save Object")
        self.assertEqual(xenv.poll(d.active_window, lambda w: w == dialog, timeout=5), dialog,
                         "the file dialog does not have the keyboard")
        path = os.path.join(d.folder("saved"), "object.png")
        d.type_text(path)
        d.key("Return")
        self.assertTrue(xenv.poll(lambda: os.path.exists(path), timeout=10), "not saved")
        saved = xenv.poll(lambda: self.read_png(path), lambda v: v is not None, timeout=5)
        self.assertEqual(saved.size, (bw, bh))
        self.assertEqual(xenv.diff_points(saved, picture.crop((bx, by, bx + bw, by + bh))), [],
                         "(x, y, file, picture)")

        # Capture Screen on that overlay captures the same monitor again (the object's
        # marks stay where they were).
        d.click(*self.button(d, "capture", other, other_scale))
        time.sleep(0.5)
        self.wait_overlay_on(d, other, other_scale, picture, away_from=block)
        d.click(*self.button(d, "measure", other, other_scale))
        d.set_clipboard("-")
        d.click(bx + 60, by + 40)
        self.assertEqual(d.wait_clipboard(expected), expected)

        # Stop: the strip docks on the primary.
        d.click(*self.button(d, "stop", other, other_scale))
        self.assertEqual(d.wait_main_geometry(docked), docked)

        # From the strip, Capture Screen freezes the primary, the strip's monitor.
        d.click(*self.button(d, "capture", docked, primary_scale))
        self.wait_overlay_on(d, primary, primary_scale, picture)
        d.close()

    def test_monitor_unplugged_under_the_overlay(self):
        """The frozen monitor goes while its picture is up: the capture ends as Stop ends it,
        nothing of the old picture stays, and the strip is docked on the primary."""
        root, other, primary = (3200, 1080), (0, 0, 1280, 1024), (1280, 0, 1920, 1080)
        d = xenv.Desktop(wm=self.WM, size=root)
        self.addCleanup(d.close)
        d.start()
        set_monitors(d, "PRIMARY", (("OTHER", other, "screen"), ("PRIMARY", primary, "none")))
        picture, _ = scene(root, other, primary)
        d.set_background(picture)
        d.start_app()
        docked = strip_on(primary, 1)
        self.assertEqual(d.wait_main_geometry(docked), docked)
        d.move(other[0] + 100, other[1] + 500)
        status, out = d.run_again("--capture")
        self.assertEqual(status, 0, out)
        self.wait_overlay_on(d, other, 1, picture)
        d.x("xrandr", "--delmonitor", "OTHER")
        self.assertEqual(d.wait_main_geometry(docked), docked)
        x, y = other[0] + 2, other[1] + 1
        shot = d.wait_screen(lambda s: s.getpixel((x, y)) != xenv.TOOLBAR_RED)
        self.assertEqual(xenv.diff_points(picture, shot, (0, 40, 1280, 1024)), [],
                         "(x, y, picture, screen) where the overlay was")


class CaptureAnyMonitorUnderXfwm4(CaptureAnyMonitor):
    """The same under xfwm4 (without its compositor, which keeps showing the root background
    of its start). xfwm4 counts monitors as GTK does, which leaves out the tests' monitor
    without an output of its own: told the other monitor's index, it spreads the overlay
    over the whole root, and the overlay takes its monitor's rectangle itself."""
    WM = "xfwm4-plain"


if __name__ == "__main__":
    unittest.main()
