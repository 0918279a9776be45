"""On a display scaled by 2, one captured pixel is one screen pixel and the tools measure in
screen pixels, never off by the scale factor."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402

BACKGROUND = (235, 235, 210)
BLOCK = (301, 203, 121, 79, (30, 90, 160))  # odd sizes and places: no rounding hides
THIN = (900, 400, 1, 37, (200, 30, 30))      # one pixel wide


class Scaled(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.picture = xenv.picture(BACKGROUND, [BLOCK, THIN])
        self.desk.set_background(self.picture)
        self.desk.start_app(extra_env={"QT_SCALE_FACTOR": "2"})

    def test_capture_and_measure_in_device_pixels(self):
        d = self.desk
        wid = d.window("FormMain")
        # The doubled strip is wider than the screen; Alt+C reaches "Capture Screen" (the
        # other Alt+C button, "Color Pick", is disabled before the first capture).
        d.x("xdotool", "windowactivate", "--sync", str(wid), check=False)
        d.key("alt+c")
        bar = 64  # the toolbar's 32 rows, doubled
        want = self.picture.convert("RGB").crop((0, bar, xenv.SCREEN_W, xenv.SCREEN_H))
        shot = d.wait_screen(
            lambda s: s.getpixel((2, 1)) == xenv.TOOLBAR_RED and
            s.crop((0, bar, xenv.SCREEN_W, xenv.SCREEN_H)) == want, timeout=15)
        self.assertEqual(shot.getpixel((2, 1)), xenv.TOOLBAR_RED, "no overlay")
        self.assertEqual(xenv.diff_points(shot.crop((0, bar, xenv.SCREEN_W, xenv.SCREEN_H)),
                                          want), [])
        for (bx, by, bw, bh, _), (x, y) in ((BLOCK, (350, 240)), (THIN, (900, 420))):
            with self.subTest(block=(bx, by, bw, bh)):
                expected = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
                d.set_clipboard("-")
                d.hover(x, y)
                time.sleep(0.1)
                d.click(x, y)
                self.assertEqual(d.wait_clipboard(expected), expected)


if __name__ == "__main__":
    unittest.main()
