"""The program on sway, at output scale 1 and 2 and on turned outputs (a portrait monitor,
one upside down): the strip in the top layer and the band it reserves, the overlay equal
to the screen the right way up, the tools in device pixels, a dialog above the overlay,
Escape, a new output scale ending the capture, minimise and restore by starting the
program again, and E&XIT.

Positions below are device pixels of the screen; the pointer is moved in device pixels too
(a half logical pixel at scale 2), so the tools must see the very pixel pointed at."""

import os
import subprocess
import sys
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wlenv  # noqa: E402
from harness import STRIP_H, STRIP_W, TOOLBAR_RED  # noqa: E402  (logical pixels)

STRIP_RED = harness.STRIP_PINK  # the toolbar while docked
LINE = (0, 0, 255)  # the handles' colour
BACKGROUND = (200, 220, 240)
WINDOW = (32, 64, 96)  # the ordinary window's colour
# Sizes in device pixels, odd on purpose: at scale 2 they are no whole logical pixels.
BLOCK = (301, 203, 121, 81, (180, 40, 40))
SWATCH = (1000, 503, 40, 40, (0x11, 0xAB, 0xCD))  # the column before it is odd
OBJECT = (601, 501, 151, 97, (40, 40, 120))
PATCH = (621, 517, 51, 31, (250, 180, 30))  # inside OBJECT: a cut-out off by one fails
HANDLE_MOVE = (15, 7)


def button_centre(scale, name, overlay, width=1920):
    """The centre of a toolbar button in device pixels: the strip is centred at the top of
    a screen `width` logical pixels wide, the toolbar on the overlay starts at the left edge."""
    bx, by, bw, bh = harness.program_layout().button(name)
    left = 0 if overlay else (width - STRIP_W) // 2
    return round((left + bx + bw // 2) * scale), round((by + bh // 2) * scale)


def run(img, x, y, axis):
    """How many pixels in a row (axis 0) or column (1) through (x, y) have its colour."""
    step = (1, 0) if axis == 0 else (0, 1)
    c, n = img.getpixel((x, y)), 1
    for sign in (1, -1):
        i, j = x + sign * step[0], y + sign * step[1]
        while 0 <= i < img.width and 0 <= j < img.height and img.getpixel((i, j)) == c:
            n, i, j = n + 1, i + sign * step[0], j + sign * step[1]
    return n


def measure_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


class WaylandCapture:
    """The strip, the overlay and the picking tools, at any scale, on a screen of SIZE
    logical pixels shown by an output of that TRANSFORM (sway's name); with PORTAL, the
    screen read through the screenshot portal (TESSARON_SCREEN_SOURCE=portal)."""
    SCALE = 1
    PORTAL = False
    SIZE = (1920, 1080)
    TRANSFORM = "normal"

    @classmethod
    def setUpClass(cls):
        binary = os.environ.get("TESSARON_BIN")
        window = os.environ.get("TESSARON_WL_WINDOW")
        if not binary or not window:
            raise AssertionError("TESSARON_BIN and TESSARON_WL_WINDOW must name the built "
                                 "programs")
        s, (width, height) = cls.SCALE, cls.SIZE
        cls.desk = d = wlenv.Desktop(width, height, s, cls.TRANSFORM)
        try:
            cls.picture = Image.new("RGB", (round(width * s), round(height * s)), BACKGROUND)
            for x, y, w, h, c in (BLOCK, SWATCH, OBJECT, PATCH):
                cls.picture.paste(c, (x, y, x + w, y + h))
            d.start(wallpaper=cls.picture, portal=cls.PORTAL)
            # (Away from the edges: at a fractional scale the compositor blends them.)
            d.wait_screen(lambda g: g.getpixel((100, 100)) == BACKGROUND)
            d.start_input()
            cls.exe = d.copy_program(binary)
            cls.window_exe = d._copy_in(window)
            cls.env = {"QT_QPA_PLATFORM": "wayland", "XDG_CURRENT_DESKTOP": "sway"}
            if cls.PORTAL:
                cls.env["TESSARON_SCREEN_SOURCE"] = "portal"
            cls.app_log = open(os.path.join(d.root, "app.log"), "wb")
            cls.app = d.spawn([cls.exe], env=cls.env, stdout=cls.app_log,
                              stderr=subprocess.STDOUT)
            # The strip is up once its red shows at the top.
            x, y = button_centre(s, "capture", False, width)
            shot = d.wait_screen(lambda g: g.getpixel((x - round(50 * s), round(2 * s))) == STRIP_RED)
            if shot.getpixel((x - round(50 * s), round(2 * s))) != STRIP_RED:
                raise AssertionError("no strip at the top; program output:\n" + cls.output())
        except BaseException:
            d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()
        cls.app_log.close()

    @classmethod
    def output(cls):
        with open(os.path.join(cls.desk.root, "app.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def click_button(self, name, overlay):
        self.desk.click(*button_centre(self.SCALE, name, overlay, self.SIZE[0]))

    def strip_probe(self):
        """A pixel of the docked strip, left of its Capture Screen button (device pixels)."""
        x, _ = button_centre(self.SCALE, "capture", False, self.SIZE[0])
        return x - round(50 * self.SCALE), round(2 * self.SCALE)

    def capture(self):
        """Capture Screen; returns the screen seen before the click and the overlay."""
        d, s = self.desk, self.SCALE
        before = d.grim()
        self.click_button("capture", False)
        shot = d.wait_screen(lambda g: g.getpixel((2, 2)) == TOOLBAR_RED and
                             g.getpixel((round(self.SIZE[0] * s) - 3, round(30 * s))) ==
                             TOOLBAR_RED)
        self.assertEqual(shot.getpixel((2, 2)), TOOLBAR_RED, "no overlay; program output:\n" +
                         self.output())
        return before, shot

    def stop(self):
        """Escape leaves the overlay: the picture goes, the strip comes back."""
        d = self.desk
        d.key("Escape")
        strip = self.strip_probe()
        shot = d.wait_screen(lambda g: g.getpixel((2, 2)) != TOOLBAR_RED and
                             g.getpixel(strip) == STRIP_RED)
        self.assertNotEqual(shot.getpixel((2, 2)), TOOLBAR_RED, "the overlay stayed")
        self.assertEqual(shot.getpixel(strip), STRIP_RED, "no strip")

    # The tests run in the order of their names, each leaving the strip docked.

    def test_1_strip_reserves_the_band_and_the_overlay_equals_the_screen(self):
        d, s, (lw, lh) = self.desk, self.SCALE, self.SIZE
        band, width, height = round(STRIP_H * s), round(lw * s), round(lh * s)
        win = d.spawn([self.window_exe, "#%02x%02x%02x" % WINDOW], env=self.env)
        self.addCleanup(win.terminate)
        got = harness.poll(d.windows, lambda w: any(n == "tess-tiled" for n, _ in w))
        rect = dict(got).get("tess-tiled")
        self.assertEqual(rect, (0, STRIP_H, lw, lh - STRIP_H), "windows: %r" % (got,))
        shot = d.wait_screen(lambda g: g.getpixel((5, band + round(10 * s))) == WINDOW)
        # The band: the window (its white top rows) starts right below it, the wallpaper
        # beside the strip.
        self.assertEqual(shot.getpixel((5, band)), (255, 255, 255))
        self.assertEqual(shot.getpixel((5, band - 1)), BACKGROUND)

        # The overlay shows the screen as it was, the window included: hiding the strip for
        # the read gave the band back to nobody.
        before, overlay = self.capture()
        # The headless output draws the pointer into every frame, screencopy's too (it has
        # no cursor plane to leave it on): the pointer, at the click on Capture Screen, is
        # left out of the comparison. Its picture is the installed cursor theme's: a theme's
        # image reaches left of and above its hot spot (Breeze's shadow does), and may be
        # larger than the 24 pixels asked for, so the square spans a cursor and a half
        # each way.
        cx, cy = button_centre(s, "capture", False, lw)
        reach = round(36 * s)
        for img in (before, overlay):
            img.paste((0, 0, 0), (cx - reach, cy - reach, cx + reach, cy + reach))
        box = (0, band, width, height)
        diff = ImageChops.difference(before.crop(box), overlay.crop(box)).getbbox()
        self.assertIsNone(diff, "the overlay differs from the screen within %r" % (diff,))
        self.assertEqual(overlay.getpixel((5, band)), (255, 255, 255))
        # Under the overlay, with the strip hidden, the band stays reserved.
        time.sleep(0.3)
        self.assertEqual(dict(d.windows()).get("tess-tiled"), rect)
        self.stop()
        win.terminate()
        win.wait(5)
        harness.poll(d.windows, lambda w: not w)

    def test_2_measure_and_color_pick(self):
        d = self.desk
        screen, _ = self.capture()
        # The overlay has the keyboard: Measure by its Alt letter.
        d.key("alt+m")
        bx, by, bw, bh, _ = BLOCK
        # What is measured is the run on the screen as it was (at a fractional scale the
        # compositor has resampled the wallpaper; at 1 and 2 it is the block itself).
        w, h = run(screen, bx + 7, by + 9, 0), run(screen, bx + 7, by + 9, 1)
        if self.SCALE == int(self.SCALE):
            self.assertEqual((w, h), (bw, bh))
        d.set_clipboard("-")
        d.click(bx + 7, by + 9)
        self.assertEqual(d.wait_clipboard(measure_text(w, h)), measure_text(w, h))

        # The swatch's first column and the one before it: at scale 2 one logical pixel,
        # which the widget's own event position cannot tell apart.
        self.click_button("color", True)
        x, y = SWATCH[0], SWATCH[1] + 5
        while screen.getpixel((x - 1, y)) == screen.getpixel((x, y)):
            x -= 1
        for px in (x, x - 1):
            with self.subTest(x=px):
                text = "#%02X%02X%02X" % screen.getpixel((px, y))
                d.set_clipboard("-")
                d.click(px, y)
                self.assertEqual(d.wait_clipboard(text), text)
        if self.SCALE == int(self.SCALE):
            self.assertEqual(screen.getpixel((x, y)), SWATCH[4])
        self.stop()


class WaylandTools(WaylandCapture):
    """The rest, at the integer scales the overlay shows one captured pixel per pixel."""

    def test_3_detect_drag_handle_and_save(self):
        d, s = self.desk, self.SCALE
        self.capture()
        self.click_button("detect", True)
        ox, oy, ow, oh, _ = OBJECT
        d.set_clipboard("-")
        d.drag(ox - 25, oy - 25, ox + ow + 25, oy + oh + 25)
        self.assertEqual(d.wait_clipboard(measure_text(ow, oh)), measure_text(ow, oh))
        right, bottom = ox + ow, oy + oh
        # The bottom-right handle stands with its top-left corner one past the object.
        hx, hy = right + 5, bottom + 5
        shot = d.wait_screen(lambda g: g.getpixel((hx, hy)) == LINE)
        self.assertEqual(shot.getpixel((hx, hy)), LINE, "no handle at the corner")
        # The pointer moves in device pixels, and so does the corner: by the drag, exactly,
        # as the saved cut-out's size shows. (The handle itself can only stand on whole
        # logical pixels.)
        d.drag(hx, hy, hx + HANDLE_MOVE[0], hy + HANDLE_MOVE[1])
        right, bottom = right + HANDLE_MOVE[0], bottom + HANDLE_MOVE[1]
        moved = d.wait_screen(lambda g: g.getpixel((right + 3 * s, bottom + 3 * s)) == LINE)
        self.assertEqual(moved.getpixel((right + 3 * s, bottom + 3 * s)), LINE,
                         "the handle did not follow")
        # Nothing on the terminal so far that is not for the user: the start, the captures,
        # the tools and the drag (Qt's Wayland windows grant no grab but a popup's, and took
        # no opacity, and said so at each).
        self.assertEqual(self.output(), "", "the program printed")

        # Save Object, under the object's right end; the file dialog comes up above the
        # overlay and takes the typed name.
        out = os.path.join(d.work, "object-%d.png" % s)
        d.click(right - 10 - 50 * s, bottom + 30 + 12 * s)
        harness.poll(d.windows, lambda w: any(n == "Save As" for n, _ in w))
        self.assertIn("Save As", [n for n, _ in d.windows()], "no file dialog")
        time.sleep(0.3)
        d.type_text(out)
        d.key("Return")
        self.assertTrue(harness.poll(lambda: os.path.exists(out), timeout=10),
                        "nothing saved; program output:\n" + self.output())
        time.sleep(0.2)
        img = Image.open(out)
        img.load()
        rect = (ox, oy, right, bottom)
        self.assertEqual(img.size, (right - ox, bottom - oy))
        self.assertIsNone(ImageChops.difference(img.convert("RGB"),
                                                self.picture.crop(rect)).getbbox())
        # The dialog gone, the overlay is on top again and has the keyboard.
        shot = d.wait_screen(lambda g: g.getpixel((2, 2)) == TOOLBAR_RED)
        self.assertEqual(shot.getpixel((2, 2)), TOOLBAR_RED)
        self.stop()

    def test_4_setting_dialog_above_the_overlay(self):
        d, s = self.desk, self.SCALE
        _, overlay = self.capture()
        self.click_button("setting", True)
        got = harness.poll(d.windows, lambda w: any(n == "Setting" for n, _ in w))
        rect = dict(got or []).get("Setting")
        self.assertIsNotNone(rect, "no Setting dialog; windows: %r" % (got,))
        x, y, w, h = (v * s for v in rect)
        # On the screen it is the dialog, not the picture, that shows there.
        shot = d.wait_screen(lambda g: g.crop((x, y, x + w, y + h)) !=
                             overlay.crop((x, y, x + w, y + h)))
        self.assertNotEqual(shot.crop((x, y, x + w, y + h)), overlay.crop((x, y, x + w, y + h)),
                            "the Setting dialog is under the overlay")
        d.key("Escape")  # closes the dialog
        harness.poll(d.windows, lambda w: not any(n == "Setting" for n, _ in w))
        shot = d.wait_screen(lambda g: g.crop((x, y, x + w, y + h)) ==
                             overlay.crop((x, y, x + w, y + h)))
        self.assertEqual(shot.crop((x, y, x + w, y + h)), overlay.crop((x, y, x + w, y + h)),
                         "the overlay did not come back over the dialog's place")
        # With the keyboard: Escape reaches it.
        self.stop()

    def test_5_a_new_scale_ends_the_capture(self):
        """The output's scale changes at the same mode while the overlay is up: the frozen
        picture would be shown at the new scale while the tools read it at the old places.
        The capture ends as Stop ends it, and the next tool reads the screen anew (here a
        block of another size) and measures it in device pixels, which did not change."""
        d, s = self.desk, self.SCALE
        other = 3 - s
        self.capture()
        d.set_output("scale", other)
        self.addCleanup(d.set_output, "scale", s)
        gone = d.wait_screen(lambda g: g.getpixel((2, 2)) != TOOLBAR_RED)
        self.assertNotEqual(gone.getpixel((2, 2)), TOOLBAR_RED,
                            "the overlay stayed over the new scale")

        bx, by, bw, bh, colour = BLOCK
        nw, nh = bw + 20, bh - 20
        changed = self.picture.copy()
        changed.paste(BACKGROUND, (bx, by, bx + bw, by + bh))
        changed.paste(colour, (bx, by, bx + nw, by + nh))
        path = os.path.join(d.work, "changed.png")
        changed.save(path)
        os.chmod(path, 0o644)
        d.set_output("bg", path + " fill")
        self.addCleanup(d.set_output, "bg", os.path.join(d.work, "wallpaper.png") + " fill")
        shot = d.wait_screen(lambda g: g.getpixel((bx + nw - 2, by + 5)) == colour and
                             g.getpixel((bx + 5, by + nh + 5)) == BACKGROUND)
        self.assertEqual(shot.getpixel((bx + nw - 2, by + 5)), colour, "no new wallpaper")
        # Measure on the strip, as wide as ever on a screen of another logical width.
        d.click(*button_centre(other, "measure", False, 1920 * s // other))
        shot = d.wait_screen(lambda g: g.getpixel((2, 2)) == TOOLBAR_RED)
        self.assertEqual(shot.getpixel((2, 2)), TOOLBAR_RED, "no overlay at the new scale")
        d.set_clipboard("-")
        d.click(bx + 7, by + 9)
        self.assertEqual(d.wait_clipboard(measure_text(nw, nh)), measure_text(nw, nh),
                         "the old picture came back")

        # Back to the old scale: that capture ends the same way, and the strip comes back
        # where it was.
        d.set_output("scale", s)
        strip = self.strip_probe()
        back = d.wait_screen(lambda g: g.getpixel((2, 2)) != TOOLBAR_RED and
                             g.getpixel(strip) == STRIP_RED)
        self.assertNotEqual(back.getpixel((2, 2)), TOOLBAR_RED, "the overlay stayed")
        self.assertEqual(back.getpixel(strip), STRIP_RED, "no strip at the old scale")

    def test_6_minimise_restore_and_exit(self):
        d, s = self.desk, self.SCALE
        x, y = button_centre(s, "capture", False)
        self.click_button("minimize", False)
        gone = d.wait_screen(lambda g: g.getpixel((x - 50 * s, round(2 * s))) == BACKGROUND)
        self.assertEqual(gone.getpixel((x - 50 * s, round(2 * s))), BACKGROUND, "the strip stayed")
        # A second start hands "show" to the running program and exits.
        r = d.run([self.exe], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
        back = d.wait_screen(lambda g: g.getpixel((x - 50 * s, round(2 * s))) == STRIP_RED)
        self.assertEqual(back.getpixel((x - 50 * s, round(2 * s))), STRIP_RED, "not restored")
        self.assertIsNone(self.app.poll())

        # From the overlay: it goes, the strip stays away, and a start brings the overlay
        # back with its picture.
        self.capture()
        self.click_button("minimize", True)
        gone = d.wait_screen(lambda g: g.getpixel((2, 2)) == BACKGROUND)
        self.assertEqual([gone.getpixel(p) for p in ((2, 2), (x - 50 * s, round(2 * s)))],
                         [BACKGROUND, BACKGROUND], "the overlay or the strip stayed")
        r = d.run([self.exe], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
        back = d.wait_screen(lambda g: g.getpixel((2, 2)) == TOOLBAR_RED)
        self.assertEqual(back.getpixel((2, 2)), TOOLBAR_RED, "the overlay was not restored")
        self.stop()

        self.click_button("exit", False)
        try:
            code = self.app.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        self.assertEqual(code, 0, "program output:\n" + self.output())


class ScaleOne(WaylandTools, unittest.TestCase):
    SCALE = 1


class ScaleTwo(WaylandTools, unittest.TestCase):
    SCALE = 2


class ScaleOneAndHalf(WaylandCapture, unittest.TestCase):
    SCALE = 1.5


class PortalScaleTwo(WaylandCapture, unittest.TestCase):
    SCALE = 2
    PORTAL = True


# Turned outputs. A portrait screen is 1200 wide, so that the strip (1110) fits on it.
class Turned90(WaylandCapture, unittest.TestCase):
    SIZE = (1200, 1920)
    TRANSFORM = "90"


class Turned180ScaleTwo(WaylandCapture, unittest.TestCase):
    SCALE = 2
    TRANSFORM = "180"


class Turned270(WaylandCapture, unittest.TestCase):
    SIZE = (1200, 1920)
    TRANSFORM = "270"


class PortalFlipped90(WaylandCapture, unittest.TestCase):
    SIZE = (1200, 1920)
    TRANSFORM = "flipped-90"
    PORTAL = True


if __name__ == "__main__":
    unittest.main()
