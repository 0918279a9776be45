"""Capture Screen freezes the desktop into the overlay; Stop gives the strip back; with
"Capture Screen When Click" ticked every tool button captures the desktop afresh, with the
program's own window out of the picture."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402
from xenv import SCREEN_H, SCREEN_W, STRIP_H, TOOLBAR_RED  # noqa: E402

BELOW_BAR = (0, STRIP_H, SCREEN_W, SCREEN_H)

# The first desktop keeps everything below row 40, clear of the bar.
FIRST = xenv.picture((225, 225, 210), [
    (60, 60, 200, 120, (20, 60, 160)),
    (900, 400, 50, 300, (0, 140, 70)),
    (1700, 900, 180, 150, (250, 200, 0)),
])
# The later ones have a bar from row 0 down, under the strip: measuring it tells whether the
# capture holds the desktop up there or a window of ours.
SECOND = xenv.picture((30, 30, 45), [
    (600, 0, 20, 100, (240, 240, 240)),
    (300, 500, 400, 60, (200, 0, 120)),
])
THIRD = xenv.picture((90, 150, 200), [
    (700, 0, 30, 120, (10, 10, 10)),
    (1500, 300, 90, 90, (255, 128, 0)),
])


def measure_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


class Capture(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.desk.set_background(FIRST)
        self.desk.start_app()

    def assert_overlay_shows(self, picture, why):
        d = self.desk
        shot = d.wait_screen(lambda s: not xenv.diff_points(s, picture, BELOW_BAR, 1))
        diff = xenv.diff_points(shot, picture, BELOW_BAR)
        # The window manager is asked only on a failure (two xprop runs).
        self.assertEqual(diff, [], "%s (x, y, screen, expected; window manager %s)" % (
            why, d.window_manager() if diff else "-"))
        return shot

    def assert_measures(self, x, y, expected, why):
        d = self.desk
        d.set_clipboard("-")
        d.hover(x, y)
        d.click(x, y)
        self.assertEqual(d.wait_clipboard(expected), expected, why)

    def test_capture_stop_and_capture_on_every_tool(self):
        d = self.desk
        shot = d.capture()
        self.assert_overlay_shows(FIRST, "the overlay should show the desktop pixel for pixel")
        bar = set(shot.crop((0, 0, SCREEN_W, 3)).getdata()) | \
            set(shot.crop((0, 29, SCREEN_W, STRIP_H)).getdata())
        self.assertEqual(bar, {TOOLBAR_RED}, "the toolbar should be red across the screen")

        d.click_button("stop")
        strip = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, STRIP_H)
        self.assertEqual(d.wait_main_geometry(strip), strip, "Stop should give the strip back")

        # Box unticked: a tool button shows the frozen picture, whatever the desktop is now.
        d.set_background(SECOND)
        d.click_button("measure")
        d.wait_overlay()
        self.assert_overlay_shows(FIRST, "unticked, Measure should show the old capture")
        d.click_button("stop")
        self.assertEqual(d.wait_main_geometry(strip), strip)

        d.tick_setting("capture_every_tool")
        d.click_button("measure")
        d.wait_overlay()
        self.assert_overlay_shows(SECOND, "ticked, Measure from the strip should capture anew")
        # 100, not 68: the rows under the strip came from the desktop.
        self.assert_measures(610, 60, measure_text(20, 100),
                             "the capture's top rows should be the desktop, not the strip")

        # From the overlay itself: the frozen SECOND and its red bar cover the whole screen,
        # so only a window that hides before reading can see THIRD.
        d.set_background(THIRD, verify=False)
        d.click_button("measure")
        d.wait_overlay()
        self.assert_overlay_shows(THIRD, "Measure on the overlay should capture the desktop, "
                                  "not the overlay")
        self.assert_measures(715, 80, measure_text(30, 120),
                             "the capture's top rows should be the desktop, not the red bar")


if __name__ == "__main__":
    unittest.main()
