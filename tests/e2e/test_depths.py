"""Exact colours at X display depths 16, 24 and 30: the overlay shows what the screen
showed, Color Pick copies the colour a screenshot tool reads there and Measure finds a block
of known size; both ways of reading the screen (shared memory and plain GetImage) agree
with the screenshot, also with odd-width rows. A palette display (depth 8) is refused at
start with one line, before Qt says anything."""

import os
import subprocess
import sys
import unittest

from PIL import ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402
from test_capture_paths import ProbeCase, probe_binary  # noqa: E402
from xenv import SCREEN_H, SCREEN_W, STRIP_H  # noqa: E402

DEPTHS = (16, 24, 30)
BACKGROUND = (200, 220, 240)
AREA = (1001, 601, 60, 40, (0x11, 0xAB, 0xCD))
BLOCK = (301, 401, 121, 79, (180, 40, 40))  # odd place, odd size
STRIP = (1201, 201, 256, 64)  # every level of each channel


def strip_colour(x, y):
    return (x, 255 - x, (x * 37 + y * 4) % 256)


def make_picture():
    img = xenv.picture(BACKGROUND, [AREA, BLOCK])
    left, top, w, h = STRIP
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[left + x, top + y] = strip_colour(x, y)
    return img


PICTURE = make_picture()
BELOW_BAR = (0, STRIP_H, SCREEN_W, SCREEN_H)


def hex_colour(c):
    return "#%02X%02X%02X" % c


def put_picture(desk, picture, box):
    """Sets the root background and returns the screen once it shows the picture in box: as
    it is at depths 24 and 30; at 16 rounded to 5 and 6 bits, so only near it."""
    desk.set_background(picture, verify=False)

    def shows(shot):
        got, want = shot.crop(box), picture.crop(box)
        if desk.depth != 16:
            return got == want
        return max(hi for _, hi in ImageChops.difference(got, want).getextrema()) <= 8

    shot = desk.wait_screen(shows, timeout=20)
    if not shows(shot):
        raise xenv.HarnessError("the root background did not change to the picture at depth %d"
                                % desk.depth)
    return shot


class Depths(unittest.TestCase):
    def test_overlay_pick_and_measure_at_each_depth(self):
        for depth in DEPTHS:
            with self.subTest(depth=depth):
                d = xenv.Desktop(depth=depth)
                self.addCleanup(d.close)
                d.start()
                put_picture(d, PICTURE, BELOW_BAR)
                d.start_app()
                before = d.screenshot()
                d.capture()
                shot = d.wait_screen(lambda s: not xenv.diff_points(s, before, BELOW_BAR, 1))
                self.assertEqual(xenv.diff_points(shot, before, BELOW_BAR), [],
                                 "the overlay should show the screen as it was "
                                 "(x, y, overlay, before)")

                ax, ay, aw, ah, colour = AREA
                picks = [(ax + aw // 2, ay + ah // 2), (40, 900)]  # the area, the background
                if depth != 16:  # what was put there is what comes back
                    self.assertEqual([before.getpixel(p) for p in picks], [colour, BACKGROUND])
                d.click_button("color")
                for point in picks:
                    want = hex_colour(before.getpixel(point))
                    d.set_clipboard("-")
                    d.click(*point)
                    self.assertEqual(d.wait_clipboard(want), want, "Color Pick at %r" % (point,))

                bx, by, bw, bh, _ = BLOCK
                want = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
                d.click_button("measure")
                d.set_clipboard("-")
                d.hover(bx + 60, by + 40)
                d.click(bx + 60, by + 40)
                self.assertEqual(d.wait_clipboard(want), want, "Measure on the block")
                d.close()

    def test_palette_display_is_refused_in_one_line(self):
        d = xenv.Desktop(depth=8)
        self.addCleanup(d.close)
        d.start()
        binary = os.environ.get("TESSARON_BIN")
        if not binary or not os.access(binary, os.X_OK):
            raise xenv.HarnessError("TESSARON_BIN must name the built tessaron binary")
        # Also with Qt's X11 platform named, as on a Wayland desktop with XWayland.
        for extra in ({}, {"QT_QPA_PLATFORM": "xcb"}):
            with self.subTest(env=extra):
                env = d.env()
                env.update(extra)
                with subprocess.Popen([binary], env=env, cwd=d.folder("home"),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) as proc:
                    try:
                        out, err = proc.communicate(timeout=30)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        out, err = proc.communicate()
                        self.fail("still running after 30 s; it said:\n" +
                                  err.decode(errors="replace")[:2000])
                err = err.decode(errors="replace")
                self.assertEqual(proc.returncode, 2, err[:2000])
                self.assertEqual(out, b"")
                self.assertEqual(err, "tessaron: the display has a colour depth of 8 bits; "
                                 "Tessaron needs a true-colour display (16, 24 or 30 bits)\n")


class ReadPathsAtDepth(ProbeCase):
    """The reader itself on a screen 1279 pixels wide: a 16-bit row is 2558 bytes, padded to
    2560."""

    SIZE = (1279, 719)

    def test_shared_and_plain_reads_match_the_screenshot(self):
        for depth in DEPTHS:
            with self.subTest(depth=depth):
                self.probe = probe_binary()
                self.desk = d = xenv.Desktop(depth=depth)
                self.addCleanup(d.close)
                d.start()
                out = d.x("xrandr").decode().splitlines()[1].split()[0]
                d.x("xrandr", "--newmode", "tess1279", "74.25", "1279", "1390", "1430", "1650",
                    "719", "725", "730", "750")
                d.x("xrandr", "--addmode", out, "tess1279")
                d.x("xrandr", "--output", out, "--mode", "tess1279")
                box = (0, 0) + self.SIZE
                # The strip and the area moved into the smaller screen.
                picture = PICTURE.crop((900, 150, 900 + 1279, 150 + 719))
                screen = put_picture(d, picture, box).crop(box)
                if depth != 16:
                    self.assertEqual(screen, picture)
                shared = self.read()[0]
                plain = self.read(env={"TESSARON_X11_NO_SHM": "1"})[0]
                self.assertEqual((shared["shared_memory"], plain["shared_memory"]),
                                 (True, False))
                for rep, how in ((shared, "shared memory"), (plain, "plain GetImage")):
                    self.assertEqual((rep["width"], rep["height"]), self.SIZE, how)
                    img = rep["image"]
                    self.assertEqual(img.getchannel("A").getextrema(), (255, 255), how)
                    self.assertEqual(xenv.diff_points(img.convert("RGB"), screen), [],
                                     how + " (x, y, read, screenshot)")
                d.close()


if __name__ == "__main__":
    unittest.main()
