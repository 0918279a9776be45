"""The real program from the keyboard: Escape leaves the overlay (also with a handle held)
and does nothing on the strip."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402

BACKGROUND = (200, 220, 240)
BLOCK = (300, 200, 120, 80, (180, 40, 40))
PICTURE = xenv.picture(BACKGROUND, [BLOCK])
STRIP = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, xenv.STRIP_H)
STRIP_COLOR = (255, 89, 89)


class Keyboard(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.desk.set_background(PICTURE)
        self.wid = self.desk.start_app()
        self.assertEqual(self.desk.wait_main_geometry(STRIP), STRIP)
        self.desk.x("xdotool", "windowactivate", "--sync", str(self.wid), check=False)

    def assert_strip(self, why):
        d = self.desk
        self.assertEqual(d.wait_main_geometry(STRIP), STRIP, why)
        shot = d.wait_screen(lambda s: s.getpixel((xenv.STRIP_LEFT + 2, 1)) == STRIP_COLOR)
        self.assertEqual(shot.getpixel((xenv.STRIP_LEFT + 2, 1)), STRIP_COLOR, why)

    def test_escape_leaves_the_overlay(self):
        d = self.desk
        d.key("Escape")
        time.sleep(1.0)  # time enough to act, if it were going to
        self.assertEqual(d.main_geometry(), STRIP, "Escape on the strip changed the window")
        self.assertEqual(d.screenshot().getpixel((2, 1)), BACKGROUND)

        d.capture()
        d.key("Escape")
        self.assert_strip("Escape on the overlay did not bring back the strip")

        # With a handle held: the strip comes back, and the pointer is free again (a grab
        # left behind would take the next click away from "Capture Screen").
        d.capture()
        d.click_button("detect")
        bx, by, bw, bh, _ = BLOCK
        d.set_clipboard("-")
        d.drag(bx - 20, by - 20, bx + bw + 20, by + bh + 20)
        text = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
        self.assertEqual(d.wait_clipboard(text), text, "the block was not detected")
        hx, hy = bx + bw + 10, by + bh + 10
        shot = d.wait_screen(lambda s: s.getpixel((hx, hy)) == (0, 0, 255))
        self.assertEqual(shot.getpixel((hx, hy)), (0, 0, 255), "no handle")
        d.hover(hx, hy)
        d.down()
        try:
            d.move_path(hx, hy, hx + 30, hy + 20)
            d.key("Escape")
            self.assert_strip("Escape with a handle held did not bring back the strip")
        finally:
            d.up()
        d.capture()
        d.key("Escape")
        self.assert_strip("Escape on the second overlay did not bring back the strip")

if __name__ == "__main__":
    unittest.main()
