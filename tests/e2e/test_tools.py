"""The tools on one captured picture: Measure, Detect Object, Color Pick and its magnifier,
checked through the clipboard and the screen."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402

BACKGROUND = (200, 220, 240)
LINE = (0, 0, 255)  # the default line colour: crosshair, handles, tint
BLOCK = (300, 200, 120, 80, (180, 40, 40))
THIN = (600, 300, 7, 45, (60, 60, 60))
SWATCHES = [  # (x, y, colour, clipboard)
    (1000, 500, (0x11, 0xAB, 0xCD), "#11ABCD"),
    (1100, 500, (0xFE, 0x01, 0x80), "#FE0180"),
    (1200, 500, (0, 0, 0), "#000000"),
]
ZOOM_AT = (1500, 750)  # magnifier point; every pixel around it differs from its neighbours


def detail(x, y):
    return ((x * 11) % 256, (y * 13) % 256, ((x ^ y) * 7) % 256)


def make_picture():
    img = xenv.picture(BACKGROUND, [BLOCK, THIN] + [(x, y, 40, 40, c) for x, y, c, _ in SWATCHES])
    zx, zy = ZOOM_AT
    px = img.load()
    for y in range(zy - 30, zy + 30):
        for x in range(zx - 30, zx + 30):
            px[x, y] = detail(x, y)
    return img


PICTURE = make_picture()


def measure_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


def inside(x, y, rects):
    return any(l <= x < l + w and t <= y < t + h for l, t, w, h in rects)


class Tools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = xenv.Desktop()
        try:
            cls.desk.start()
            cls.desk.set_background(PICTURE)
            cls.desk.start_app()
            cls.desk.capture()
        except BaseException:
            cls.desk.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def test_measure_copies_the_run_under_the_last_move(self):
        d = self.desk
        d.click_button("measure")
        for (bx, by, bw, bh, _), (x, y) in ((BLOCK, (350, 240)), (THIN, (603, 320))):
            with self.subTest(block=(bx, by, bw, bh)):
                d.set_clipboard("-")
                d.hover(x, y)
                d.click(x, y)
                self.assertEqual(d.wait_clipboard(measure_text(bw, bh)), measure_text(bw, bh))
                # The crosshair: row y across the run, column x down it, nothing beyond.
                shot = d.screenshot()
                row = [shot.getpixel((i, y)) for i in range(bx - 1, bx + bw + 1)]
                self.assertEqual(row, [BACKGROUND] + [LINE] * bw + [BACKGROUND])
                col = [shot.getpixel((x, j)) for j in range(by - 1, by + bh + 1)]
                self.assertEqual(col, [BACKGROUND] + [LINE] * bh + [BACKGROUND])

    def test_detect_object_finds_and_tints_the_block(self):
        d = self.desk
        d.click_button("detect")
        d.set_clipboard("-")
        bx, by, bw, bh, color = BLOCK
        d.drag(bx - 30, by - 30, bx + bw + 30, by + bh + 30)
        self.assertEqual(d.wait_clipboard(measure_text(bw, bh)), measure_text(bw, bh))

        def tinted(c):
            return tuple((a + b) / 2 for a, b in zip(c, LINE))

        def is_tinted(s):
            return all(abs(a - b) <= 1 for a, b in zip(s.getpixel((bx, by)), tinted(color)))

        shot = d.wait_screen(is_tinted)
        # Widgets that stand on the overlay after a detection: the two handles, the save
        # button and the size panel.
        xmax, ymax = bx + bw, by + bh
        widgets = [(bx - 20, by - 20, 20, 20), (xmax, ymax, 20, 20),
                   (xmax - 110, ymax + 30, 100, 25), (xmax + 10, ymax + 30, 98, 50)]
        bad = []
        # The dragged rectangle and a margin: tinted inside the block, the picture elsewhere
        # (the rubber band drawn during the drag is gone).
        for y in range(by - 40, ymax + 40):
            for x in range(bx - 40, xmax + 40):
                if inside(x, y, widgets):
                    continue
                got = shot.getpixel((x, y))
                if bx <= x < xmax and by <= y < ymax:
                    ok = all(abs(a - b) <= 1 for a, b in zip(got, tinted(color)))
                else:
                    ok = got == PICTURE.getpixel((x, y))
                if not ok:
                    bad.append((x, y, got))
        self.assertEqual(bad[:5], [], "%d pixels wrong around the block" % len(bad))
        # The handles: at the top-left, 20 px up and left; at the bottom-right, one past it.
        self.assertEqual(shot.getpixel((bx - 10, by - 10)), LINE)
        self.assertEqual(shot.getpixel((xmax + 10, ymax + 10)), LINE)

    def test_color_pick_copies_the_hex_colour(self):
        d = self.desk
        d.click_button("color")
        for x, y, color, text in SWATCHES:
            with self.subTest(color=color):
                d.set_clipboard("-")
                d.click(x + 20, y + 20)
                self.assertEqual(d.wait_clipboard(text), text)

    def test_shift_release_shows_the_magnifier(self):
        d = self.desk
        d.click_button("color")
        X, Y = ZOOM_AT
        square = (X - 100, Y - 100, X + 100, Y + 100)

        def expected_block(i, j):
            return PICTURE.getpixel((X - 10 + i, Y - 10 + j))

        def wrong_blocks(shot):
            out = []
            for j in range(20):
                for i in range(20):
                    left, top = X - 100 + 10 * i, Y - 100 + 10 * j
                    seen = set(shot.crop((left, top, left + 10, top + 10)).getdata())
                    if seen != {expected_block(i, j)}:
                        out.append(((i, j), sorted(seen)[:3], expected_block(i, j)))
            return out

        d.hover(X, Y)
        d.keydown("shift")
        try:
            d.down()
            d.up()
        finally:
            d.keyup("shift")
        shot = d.wait_screen(lambda s: not wrong_blocks(s))
        self.assertEqual(wrong_blocks(shot)[:5], [],
                         "(block, colours seen, source pixel) of the 10x enlargement")
        # The source pixel (X, Y) fills the block from (X, Y) to (X + 9, Y + 9).
        self.assertEqual(set(shot.crop((X, Y, X + 10, Y + 10)).getdata()),
                         {PICTURE.getpixel((X, Y))})
        # Nothing outside the square changed.
        ring = (square[0] - 2, square[1] - 2, square[2] + 2, square[3] + 2)
        outside = [(x, y) for y in range(ring[1], ring[3]) for x in range(ring[0], ring[2])
                   if not (square[0] <= x < square[2] and square[1] <= y < square[3])]
        self.assertEqual([p for p in outside if shot.getpixel(p) != PICTURE.getpixel(p)], [])

        # A release without Shift takes the magnifier away.
        d.click(X, Y)
        shot = d.wait_screen(lambda s: not xenv.diff_points(s, PICTURE, square, 1))
        self.assertEqual(xenv.diff_points(shot, PICTURE, square), [])


if __name__ == "__main__":
    unittest.main()
