"""The program on KDE Plasma's KWin (Wayland, headless), at output scales 1, 1.5 and 2:
the tools exact in the screen's device pixels (Measure, Color Pick and its magnifier,
Detect Object with a handle drag, Save Object), read through KWin's ScreenShot2 where the
program's .desktop file is granted it and through the screenshot portal where not; the
pointer resting on the screen left out of the frozen picture; two outputs at scales 1 and 1.5;
the overlay back on top after each dialog of ours; Alt+C right after start; the capture key
taken through the GlobalShortcuts portal; the program under XWayland; and what the portal's
failure says when ~/Pictures is missing.

The screen shows a known picture one pixel per device pixel (tools/kde_picture), and the
tests look at it through KWin's ScreenShot2 (tools/kwin_shot), in device pixels without the
pointer. KWin puts a fake pointer on whole logical pixels: at 1.5 only two device columns
in three can be pointed at, at 2 every other one, and the positions below are the
reachable pixels nearest the ones meant (kdeenv.reachable)."""

import os
import re
import subprocess
import sys
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import kdeenv  # noqa: E402
from harness import STRIP_W, TOOLBAR_RED, poll  # noqa: E402

STRIP_PINK = harness.STRIP_PINK
LINE = (0, 0, 255)  # the handles' colour
BACKGROUND = (200, 220, 240)
# (x, y, w, h, colour) in device pixels of the picture, odd on purpose.
BLOCK = (301, 203, 301, 203, (180, 40, 40))
SWATCH = (1000, 503, 40, 40, (0x11, 0xAB, 0xCD))
OBJECT = (601, 601, 151, 97, (40, 40, 120))
PATCH = (621, 617, 51, 31, (250, 180, 30))  # inside OBJECT: a cut-out off by one fails
# A spot of detail for the magnifier: each pixel its own colour.
DETAIL = (1200, 300, 24, 24)


def make_picture(width, height):
    img = Image.new("RGB", (width, height), BACKGROUND)
    for x, y, w, h, c in (BLOCK, SWATCH, OBJECT, PATCH):
        img.paste(c, (x, y, x + w, y + h))
    dx, dy, dw, dh = DETAIL
    for j in range(dh):
        for i in range(dw):
            img.putpixel((dx + i, dy + j), (i * 10, j * 10, 255 - (i + j) * 5))
    return img


def measure_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


class KdeSession:
    """One KWin at SCALE, the program on it (Qt's platform PLATFORM), granted ScreenShot2
    or not (GRANT)."""
    SCALE = 1
    GRANT = True
    PLATFORM = "wayland"

    @classmethod
    def setUpClass(cls):
        binary = harness.program_binary()
        cls.desk = d = kdeenv.Desktop(cls.SCALE, grant=cls.GRANT)
        try:
            d.start()
            # Every answer about the capture shortcut on stderr, for the shortcut's test.
            cls.env = {"QT_QPA_PLATFORM": cls.PLATFORM, "TESSARON_SHORTCUT_LOG": "1"}
            cls.log_path = os.path.join(d.root, "app.log")
            cls.app_log = open(cls.log_path, "wb")
            cls.exe = binary
            cls.app = d.spawn([binary], env=cls.env, stdout=cls.app_log,
                              stderr=subprocess.STDOUT)
            shot = d.wait_screen(lambda g: g.getpixel(cls.strip_probe()) == STRIP_PINK,
                                 timeout=20)
            if shot.getpixel(cls.strip_probe()) != STRIP_PINK:
                raise AssertionError("no strip at the top; program output:\n" + cls.output())
            cls.picture_proc = None
        except BaseException:
            d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()
        cls.app_log.close()

    @classmethod
    def output(cls):
        with open(cls.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    # -- where things are, in device pixels --------------------------------------------
    @classmethod
    def button(cls, name, overlay):
        """A toolbar button's centre: the whole logical pixel, and its device pixel (always
        one that can be pointed at)."""
        bx, by, bw, bh = harness.program_layout().button(name)
        # (A screen narrower than the strip, 960 logical pixels at scale 2, has it from its
        # left edge.)
        left = 0 if overlay else max(0, (cls.desk.logical[0] - STRIP_W) // 2)
        lx, ly = left + bx + bw // 2, by + bh // 2
        s = cls.SCALE
        return int(lx * s + 1e-9), int(ly * s + 1e-9)

    @classmethod
    def strip_probe(cls):
        x, _ = cls.button("capture", False)
        return x - int(50 * cls.SCALE), int(2 * cls.SCALE)

    def near(self, x, y, step=1):
        """The pixel nearest (x, y) that a fake pointer reaches, going `step` along."""
        s = self.SCALE
        while not kdeenv.reachable(x, s):
            x += step
        while not kdeenv.reachable(y, s):
            y += step
        return x, y

    def at(self, x, y):
        """A pixel of the picture on the screen."""
        return x + self.origin[0], y + self.origin[1]

    def show_picture(self):
        if self.picture_proc is None:
            cls = type(self)
            width, height = self.desk.size
            cls.picture = make_picture(width, height)
            cls.picture_proc, cls.origin = self.desk.show_picture(cls.picture)

    def setUp(self):
        # Alt+C right after start goes first, before the picture's window takes the focus.
        if not self._testMethodName.startswith("test_0"):
            self.show_picture()

    # -- steps --------------------------------------------------------------------------
    def overlay_up(self, g):
        return g.getpixel((2, 2)) == TOOLBAR_RED

    def capture(self):
        d = self.desk
        d.click(*self.button("capture", False))
        shot = d.wait_screen(self.overlay_up, timeout=15)
        self.assertTrue(self.overlay_up(shot), "no overlay; program output:\n" + self.output())

    def stop(self):
        d = self.desk
        d.key("Escape")
        shot = d.wait_screen(lambda g: not self.overlay_up(g) and
                             g.getpixel(self.strip_probe()) == STRIP_PINK)
        self.assertFalse(self.overlay_up(shot), "the overlay stayed (no keyboard?)")
        self.assertEqual(shot.getpixel(self.strip_probe()), STRIP_PINK, "no strip")

    def pick(self, x, y):
        """Color Pick's text for the screen pixel (x, y)."""
        d = self.desk
        d.set_clipboard("-")
        d.click(x, y)
        return poll(d.clipboard, lambda v: v not in (None, "-"), timeout=5)

    def expect_colour(self, x, y, colour):
        text = "#%02X%02X%02X" % colour
        self.assertEqual(self.pick(x, y), text, "Color Pick at device %d,%d" % (x, y))


class KdeTools(KdeSession):
    """The tools, exact at the scale."""

    def test_0_alt_c_right_after_start(self):
        # Before anything has been clicked.
        d = self.desk
        d.key("alt+c")
        shot = d.wait_screen(self.overlay_up, timeout=15)
        self.assertTrue(self.overlay_up(shot), "Alt+C at start did nothing")
        self.stop()

    def test_1_measure_color_pick_and_magnifier(self):
        d = self.desk
        self.capture()
        d.key("alt+m")
        bx, by, bw, bh, _ = BLOCK
        d.set_clipboard("-")
        d.click(*self.near(*self.at(bx + 7, by + 9)))
        self.assertEqual(d.wait_clipboard(measure_text(bw, bh)), measure_text(bw, bh))

        d.click(*self.button("color", True))
        # The swatch's first reachable column and the reachable one before its edge.
        sx, sy, _, _, colour = SWATCH
        inside = self.near(*self.at(sx, sy + 5))
        outside = self.near(*self.at(sx - 1, sy + 5), step=-1)
        for (x, y) in (inside, outside):
            with self.subTest(x=x, y=y):
                self.expect_colour(x, y, self.picture.getpixel((x - self.origin[0],
                                                                y - self.origin[1])))
        self.assertEqual(self.picture.getpixel((inside[0] - self.origin[0], sy + 5)), colour)

        # Shift on release: the 20x20 pixels around the point, ten times, with their top-left
        # 100 pixels up and left of it; each block's middle is its source pixel's colour.
        dx, dy, dw, dh = DETAIL
        px, py = self.near(*self.at(dx + dw // 2, dy + dh // 2))
        d.move(px, py)
        d.keydown("shift")
        d.click(px, py)
        d.keyup("shift")
        time.sleep(0.5)
        shot = d.screenshot()
        wrong = []
        for j in range(20):
            for i in range(20):
                src = (px - self.origin[0] - 10 + i, py - self.origin[1] - 10 + j)
                got = shot.getpixel((px - 100 + 10 * i + 5, py - 100 + 10 * j + 5))
                if got != self.picture.getpixel(src):
                    wrong.append((i, j, got, self.picture.getpixel(src)))
        self.assertEqual(wrong, [], "magnifier blocks unlike their source pixels")
        self.stop()

    def detect_object(self):
        """Detect Object dragged around OBJECT: returns its right and bottom edges on the
        screen once its box is copied and its bottom-right handle shows."""
        d = self.desk
        ox, oy, ow, oh, _ = OBJECT
        d.set_clipboard("-")
        d.drag(*(self.near(*self.at(ox - 25, oy - 25)) + self.near(*self.at(ox + ow + 25,
                                                                            oy + oh + 25))))
        self.assertEqual(d.wait_clipboard(measure_text(ow, oh)), measure_text(ow, oh))
        right, bottom = self.at(ox + ow, oy + oh)
        # The bottom-right handle stands with its top-left corner one past the object.
        handle = self.near(right + 5, bottom + 5)
        shot = d.wait_screen(lambda g: g.getpixel(handle) == LINE)
        self.assertEqual(shot.getpixel(handle), LINE, "no handle at the corner")
        return right, bottom, handle

    def save_dialog(self, right, bottom, mark, answer):
        """Save Object, under the object's right end: the file dialog comes up over the
        overlay (which steps under it), `answer` (keys) closes it, and the overlay with its
        handle at `mark` is on top again."""
        d = self.desk
        d.click(*self.near(right - 10 - int(50 * self.SCALE), bottom + 30 + int(12 * self.SCALE)))
        shot = d.wait_screen(lambda g: g.getpixel(mark) != LINE)
        self.assertNotEqual(shot.getpixel(mark), LINE, "no file dialog over the overlay")
        # Shown is not yet active: keys typed before KWin gives it the keyboard went to the
        # overlay (a loaded machine saved nothing).
        active = poll(d.active_caption, lambda c: c not in ("", "FormMain"), timeout=10)
        self.assertNotIn(active, ("", "FormMain"), "the file dialog never had the keyboard")
        answer()
        shot = d.wait_screen(lambda g: g.getpixel(mark) == LINE and self.overlay_up(g))
        self.assertEqual(shot.getpixel(mark), LINE,
                         "the overlay stayed under the desktop after the dialog")

    def test_2_detect_handle_and_save(self):
        d = self.desk
        self.capture()
        d.click(*self.button("detect", True))
        ox, oy, _, _, _ = OBJECT
        right, bottom, (hx, hy) = self.detect_object()
        # The corner moves by the pointer's travel, in device pixels.
        tx, ty = self.near(hx + 15, hy + 7)
        d.drag(hx, hy, tx, ty)
        right, bottom = right + tx - hx, bottom + ty - hy
        mark = self.near(right + 4, bottom + 4)
        shot = d.wait_screen(lambda g: g.getpixel(mark) == LINE)
        self.assertEqual(shot.getpixel(mark), LINE, "the handle did not follow")

        out = os.path.join(d.work, "object.png")
        self.save_dialog(right, bottom, mark,
                         lambda: (d.type_text(out), d.key("Return")))
        self.assertTrue(poll(lambda: os.path.exists(out), timeout=10),
                        "nothing saved; program output:\n" + self.output())
        time.sleep(0.2)
        img = Image.open(out).convert("RGB")
        rect = (ox, oy, right - self.origin[0], bottom - self.origin[1])
        self.assertEqual(img.size, (rect[2] - ox, rect[3] - oy))
        self.assertIsNone(ImageChops.difference(img, self.picture.crop(rect)).getbbox())

        # Cancelled, the same.
        right, bottom, mark = self.detect_object()
        self.save_dialog(right, bottom, mark, lambda: d.key("Escape"))
        self.stop()

    def test_3_overlay_on_top_after_setting_and_about(self):
        d = self.desk
        self.capture()
        d.click(*self.button("detect", True))
        _, _, mark = self.detect_object()
        for name in ("setting", "about"):
            with self.subTest(name):
                d.click(*self.button(name, True))
                shot = d.wait_screen(lambda g: g.getpixel(mark) != LINE)
                self.assertNotEqual(shot.getpixel(mark), LINE, "no %s dialog" % name)
                time.sleep(0.3)
                d.key("Escape")  # closes the dialog
                shot = d.wait_screen(lambda g: g.getpixel(mark) == LINE)
                self.assertEqual(shot.getpixel(mark), LINE, "the overlay stayed under")
        self.stop()  # Escape reaches the overlay: it has the keyboard again


class KdePointer(KdeSession):
    """The capture command with the pointer resting on the screen: no arrow in the frozen
    picture."""

    def test_4_pointer_not_in_the_frozen_picture(self):
        d = self.desk
        sx, sy, sw, sh, colour = SWATCH
        rest = self.near(*self.at(sx + 4, sy + 4))
        d.move(*rest)
        time.sleep(0.3)
        r = d.run([self.exe, "--capture"], env=self.env, stdout=subprocess.PIPE,
                  stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
        shot = d.wait_screen(self.overlay_up, timeout=15)
        self.assertTrue(self.overlay_up(shot), "no overlay; program output:\n" + self.output())
        d.click(*self.button("color", True))
        # Where the arrow was drawn: its tip and down its body.
        for ox, oy in ((0, 0), (1, 3), (3, 8), (2, 12)):
            x, y = self.near(rest[0] + ox, rest[1] + oy)
            with self.subTest(x=x, y=y):
                self.expect_colour(x, y, colour)
        self.stop()


class KdeShortcut(KdeSession):
    """The Capture Screen key (the default, Ctrl+Alt+Shift+F9) taken through the
    GlobalShortcuts portal: KDE Plasma 5.27 keeps it among KWin's global shortcuts, as a
    component named after the program's portal session (the key's name), and the key
    pressed while another window has the keyboard captures."""
    COMPONENT = "tessaron_CTRL_ALT_SHIFT_F9"

    def components(self):
        r = self.desk.run(["dbus-send", "--session", "--print-reply",
                           "--dest=org.kde.kglobalaccel", "/kglobalaccel",
                           "org.kde.KGlobalAccel.allComponents"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=10)
        return re.findall(r'object path "/component/(tessaron_\w+)"', r.stdout.decode())

    def test_5_capture_shortcut_through_the_portal(self):
        d = self.desk
        found = poll(self.components, lambda c: self.COMPONENT in c, timeout=15)
        self.assertIn(self.COMPONENT, found, "the program's shortcut is not among KWin's global "
                      "shortcuts; program output:\n" + self.output())
        self.assertIn("capture shortcut Ctrl+Alt+Shift+F9: Active", self.output())
        d.key("ctrl+alt+shift+F9")
        shot = d.wait_screen(self.overlay_up, timeout=15)
        self.assertTrue(self.overlay_up(shot), "the key captured nothing; program output:\n" +
                        self.output())
        self.stop()


class Granted1(KdeTools, KdePointer, KdeShortcut, unittest.TestCase):
    SCALE = 1


class Granted15(KdeTools, KdePointer, unittest.TestCase):
    SCALE = 1.5


class Granted2(KdeTools, KdePointer, unittest.TestCase):
    SCALE = 2


class Portal15(KdeTools, KdePointer, unittest.TestCase):
    """No grant: the portal's picture, of the screen's device size at 1.5 too, and the
    pointer kept out of it though KDE's portal draws it in."""
    SCALE = 1.5
    GRANT = False


class XWayland1(KdeSession, unittest.TestCase):
    """QT_QPA_PLATFORM=xcb: KWin's XWayland, whose X screen reads black, read through
    ScreenShot2."""
    PLATFORM = "xcb"

    def test_measure_under_xwayland(self):
        d = self.desk
        self.capture()
        d.key("alt+m")
        bx, by, bw, bh, _ = BLOCK
        d.set_clipboard("-")
        d.click(*self.at(bx + 7, by + 9))
        self.assertEqual(d.wait_clipboard(measure_text(bw, bh)), measure_text(bw, bh),
                         "program output:\n" + self.output())
        self.stop()


class MixedScales(unittest.TestCase):
    """Two outputs side by side, the primary at scale 1 and the other at 1.5 (set through
    KWin's output management): `tessaron --capture` with the pointer on the other output
    freezes that one, and the tools work in its own device pixels."""

    def test_capture_command_on_the_output_at_1_5(self):
        binary = harness.program_binary()
        d = kdeenv.Desktop(1, grant=True, outputs=2)
        try:
            d.start()
            d.set_scale("Virtual-1", 1.5)
            d.point_on((1920, 0), 1.5, "Virtual-1")
            d.wait_screen(lambda g: g.size == (1920, 1080), timeout=10)
            log = open(os.path.join(d.root, "app.log"), "wb")
            env = {"QT_QPA_PLATFORM": "wayland"}
            d.spawn([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
            log.close()
            time.sleep(2)
            # The picture on the other output: KWin puts a new window where the pointer is.
            d.move(600, 300)
            picture = make_picture(1920, 1080)
            _, origin = d.show_picture(picture, scale=1.5, logical_height=720)
            bx, by, bw, bh, _ = BLOCK
            rest = [origin[0] + bx + 30, origin[1] + by + 30]
            for i in (0, 1):
                while not kdeenv.reachable(rest[i], 1.5):
                    rest[i] += 1
            d.move(*rest)
            r = d.run([binary, "--capture"], env=env, stdout=subprocess.PIPE,
                      stderr=subprocess.STDOUT)
            self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
            shot = d.wait_screen(lambda g: g.getpixel((2, 2)) == TOOLBAR_RED, timeout=15)
            self.assertEqual(shot.getpixel((2, 2)), TOOLBAR_RED,
                             "no overlay on the other output")
            d.key("alt+m")
            d.set_clipboard("-")
            d.click(*rest)
            self.assertEqual(d.wait_clipboard(measure_text(bw, bh)), measure_text(bw, bh))
            d.key("Escape")
        finally:
            d.close()


class NoPicturesFolder(unittest.TestCase):
    """KDE's portal answers "cancelled" when ~/Pictures is missing: the message says so."""

    def test_message_names_the_folder(self):
        probe = os.environ.get("TESSARON_WL_CAPTURE_PROBE")
        if not probe:
            raise AssertionError("TESSARON_WL_CAPTURE_PROBE must name the built probe")
        d = kdeenv.Desktop(1, grant=False, pictures=False)
        try:
            d.start()
            r = d.run([probe, "--source", "portal"], stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE)
            err = r.stderr.decode(errors="replace")
            self.assertNotEqual(r.returncode, 0, err)
            self.assertIn(os.path.join(d.home, "Pictures"), err)
            self.assertIn("does not exist", err)
            self.assertNotIn("refused", err)
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
