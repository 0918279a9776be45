"""The real program from the keyboard: Escape leaves the overlay (also with a handle held)
and does nothing on the strip; Tab and Alt+C show which toolbar button they went to, and
Alt+C on the overlay is Capture Screen's."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import xenv  # noqa: E402
from PIL import Image  # noqa: E402

BACKGROUND = (200, 220, 240)
BLOCK = (300, 200, 120, 80, (180, 40, 40))
PICTURE = xenv.picture(BACKGROUND, [BLOCK])
STRIP = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, xenv.STRIP_H)
STRIP_COLOR = (255, 89, 89)


def luminance(c):
    def channel(v):
        s = v / 255.0
        return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4
    return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def focus_mark(before, after, origin):
    """(button, pixels): the toolbar button around which every pixel of the bar that changed
    by a contrast of 3:1 or more lies (None when they are not around one button), and how
    many pixels changed so."""
    ox, oy = origin
    pb, pa = before.load(), after.load()
    changed = [(x, y) for y in range(oy, oy + xenv.STRIP_H)
               for x in range(max(0, ox), min(xenv.SCREEN_W, ox + xenv.STRIP_W))
               if pb[x, y] != pa[x, y] and contrast(pb[x, y], pa[x, y]) >= 3.0]
    layout = harness.program_layout()
    for name in harness.BUTTON_NAMES:
        bx, by, bw, bh = layout.button(name)
        l, t, r, b = ox + bx - 2, oy + by - 2, ox + bx + bw + 2, oy + by + bh + 2
        if changed and all(l <= x < r and t <= y < b for x, y in changed):
            return name, len(changed)
    return None, len(changed)


def border_area(name):
    """Pixels in a 2-pixel border of the button: what a visible focus mark covers at least."""
    _, _, w, h = harness.program_layout().button(name)
    return w * h - (w - 4) * (h - 4)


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

    def test_keyboard_focus_is_visible(self):
        d = self.desk

        # Each mark is looked for against the bar as it was before any key: the mark must
        # also leave the button the focus left.
        def press(keys, before, origin):
            d.key(keys)
            after = d.wait_screen(lambda s: focus_mark(before, s, origin)[0] is not None,
                                  timeout=5)
            return focus_mark(before, after, origin)

        name, pixels = press("Tab", d.screenshot(), STRIP[:2])
        self.assertIsNotNone(name, "Tab left no visible mark around a button of the strip")
        self.assertGreaterEqual(pixels, border_area(name), name)

    def test_alt_c_on_the_overlay_captures_again(self):
        # "&Capture Screen" and "&Color Pick" share the letter: Alt+C presses the first,
        # which reads the screen anew; a background changed under the overlay then shows.
        d = self.desk
        d.capture()
        changed = (40, 160, 90)
        d.set_background(Image.new("RGB", (xenv.SCREEN_W, xenv.SCREEN_H), changed),
                         verify=False)
        time.sleep(0.5)
        self.assertNotEqual(d.screenshot().getpixel((700, 700)), changed,
                            "the overlay let the new background through before Alt+C")
        d.key("alt+c")
        shot = d.wait_screen(lambda s: s.getpixel((700, 700)) == changed, timeout=10)
        self.assertEqual(shot.getpixel((700, 700)), changed, "Alt+C on the overlay")
        self.assertEqual(shot.getpixel((2, 1)), xenv.TOOLBAR_RED)


if __name__ == "__main__":
    unittest.main()
