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
# ... at an odd column and row: no logical pixel of a display scaled by 2 starts there, and
# only the pointer's device position reaches it
ODD = (1101, 401, 1, 37, (20, 150, 60))


class Scaled(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.picture = xenv.picture(BACKGROUND, [BLOCK, THIN, ODD])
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
        for (bx, by, bw, bh, _), (x, y) in ((BLOCK, (350, 240)), (THIN, (900, 420)),
                                            (ODD, (1101, 421))):
            with self.subTest(block=(bx, by, bw, bh)):
                expected = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
                d.set_clipboard("-")
                d.hover(x, y)
                time.sleep(0.1)
                d.click(x, y)
                self.assertEqual(d.wait_clipboard(expected), expected)


LINE = (0, 0, 255)  # the default line colour of the tint


class ScaledHandles(unittest.TestCase):
    """A handle dragged by (dx, dy) screen pixels moves its corner by exactly (dx, dy), at
    every scale, odd places and travels included: the tint's edge shows where it is."""

    def drags_at(self, scale):
        desk = xenv.Desktop()
        self.addCleanup(desk.close)
        desk.start()
        picture = xenv.picture(BACKGROUND, [BLOCK])
        desk.set_background(picture)
        desk.start_app(extra_env={"QT_SCALE_FACTOR": scale})
        desk.x("xdotool", "windowactivate", "--sync", str(desk.window("FormMain")), check=False)
        desk.key("alt+c")
        desk.wait_overlay()
        desk.key("alt+d")
        bx, by, bw, bh, _ = BLOCK
        expected = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
        desk.set_clipboard("-")
        desk.drag(bx - 30, by - 30, bx + bw + 30, by + bh + 30)
        self.assertEqual(desk.wait_clipboard(expected), expected)

        def tinted(shot, x, y):
            want = tuple((a + b) / 2 for a, b in zip(picture.getpixel((x, y)), LINE))
            return all(abs(a - b) <= 1 for a, b in zip(shot.getpixel((x, y)), want))

        def box_edges(shot, box):
            """The box's left, top, right and bottom edges as the tint shows them, read
            along its middle row and column (no control stands there)."""
            l, t, r, b = box
            my, mx = (t + b) // 2, (l + r) // 2
            xs = [x for x in range(l - 3, r + 3) if tinted(shot, x, my)]
            ys = [y for y in range(t - 3, b + 3) if tinted(shot, mx, y)]
            return (xs[0], ys[0], xs[-1] + 1, ys[-1] + 1) if xs and ys else None

        box = [bx, by, bx + bw, by + bh]
        # (handle, travel): the top-left handle stands 20 logical pixels up and left of its
        # corner, the bottom-right one on it; each is taken 8 screen pixels inside.
        for corner, (dx, dy) in (("br", (5, 3)), ("br", (-7, -5)), ("br", (1, 1)),
                                 ("tl", (1, 1)), ("tl", (-3, 5))):
            with self.subTest(scale=scale, handle=corner, travel=(dx, dy)):
                if corner == "br":
                    gx, gy = box[2] + 8, box[3] + 8
                else:
                    s = float(scale)
                    gx, gy = int((box[0] - 20) // s * s) + 8, int((box[1] - 20) // s * s) + 8
                # One screen pixel a step: a move to where the pointer is would never end.
                desk.drag(gx, gy, gx + dx, gy + dy, steps=max(abs(dx), abs(dy)))
                if corner == "br":
                    box[2] += dx
                    box[3] += dy
                else:
                    box[0] += dx
                    box[1] += dy
                shot = desk.wait_screen(lambda s: box_edges(s, box) == tuple(box))
                self.assertEqual(box_edges(shot, box), tuple(box))

    def test_scale_1(self):
        self.drags_at("1")

    def test_scale_1_5(self):
        self.drags_at("1.5")

    def test_scale_2(self):
        self.drags_at("2")


if __name__ == "__main__":
    unittest.main()
