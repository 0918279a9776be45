"""The program on GNOME Shell 43 (Wayland, headless, software rendering), as a user there
starts it: no QT_QPA_PLATFORM, so the program chooses XWayland for its windows itself (the
compositor has no layer shell) and reads the screen through the screenshot portal.

The strip is an X11 dock below GNOME's top bar, centred, above a maximised window that
stops below it, back in its place after Stop, a second start and a restore. Many captures
in a row from every way of starting one (the strip's button, Alt+C on the strip and on the
overlay, `tessaron --capture`, a cold start with --capture, Alt+C right after a start):
none holds the strip or the overlay (the strip's box equals the desktop under it; a ticker
that changes colour every 50 ms must show a new, unblended colour in each picture). The
tools on the frozen picture at scale 1. QT_QPA_PLATFORM=xcb chosen by the user reads the
same. A stored refusal in the permission store is named with the command that undoes it,
and that command works.

At scale 2 (a 2560x1440 monitor, set before the shell starts, and GNOME's XSettings daemon
telling X programs the scale, as a GNOME session does): the strip docked below the top bar
and a maximised window below the strip, in device pixels, and the tools on a frozen picture
whose blocks stand at odd places with odd sizes, as the screen's device pixels hold them.

GNOME Shell must start here (as root); when it cannot, the test says why and fails."""

import os
import re
import shlex
import subprocess
import sys
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnomeenv  # noqa: E402
import harness  # noqa: E402
from harness import STRIP_H, STRIP_W, TOOLBAR_RED  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome"))
import scene  # noqa: E402

SCENE_AT = (0, 200)  # the scene window's top-left corner, in device pixels
SCENE_SIZE = (1800, 700)  # below 80 % of the work area: mutter maximises a larger one
CAPTURES_PER_WAY = int(os.environ.get("TESSARON_GNOME_CAPTURES", "6"))
LINE = (0, 0, 255)  # the handles' colour
MODAL_DIALOG = 4  # Meta.WindowType of a modal dialog (the program's messages)
ALLOW = (1081, 637)  # the Allow button of GNOME's permission question at 1920x1080


def measure_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


def on_screen(rect):
    x, y, w, h = rect[:4]
    return (SCENE_AT[0] + x, SCENE_AT[1] + y, w, h)


class GnomeRows:
    """The rows at every scale, on a SIZE monitor (device pixels) at SCALE. Positions are
    device pixels throughout; the program's own layout is in logical pixels, SCALE each."""
    SCALE = 1
    SIZE = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        cls.binary = harness.program_binary()
        cls.probe = os.environ.get("TESSARON_WL_CAPTURE_PROBE")
        cls.desk = d = gnomeenv.Desktop(*cls.SIZE, scale=cls.SCALE)
        try:
            d.start()
            s, (w, h) = cls.SCALE, cls.SIZE
            # GNOME Shell's top bar, whatever its height at this scale; the strip centred
            # below it, as the program centres it in logical pixels.
            cls.top_bar = gnomeenv.gt.state()["panel"][3]
            cls.strip_rect = ((w // s - STRIP_W) // 2 * s, cls.top_bar, STRIP_W * s, STRIP_H * s)
            cls.band = cls.top_bar + STRIP_H * s  # where the work area starts
            d.permission("yes")
            cls.scene = d.spawn(["/usr/bin/python3", scene.__file__, "scene", str(SCENE_SIZE[0]),
                                 str(SCENE_SIZE[1])], env={"GDK_BACKEND": "wayland"},
                                stdout=subprocess.PIPE)
            if cls.scene.stdout.readline().strip() != b"ready":
                raise AssertionError("the scene window did not come up")
            harness.wait_until(lambda: d.find("scene"), what="the scene window")

            def placed():
                # Moved again until it stays: a move before mutter has placed the window
                # is undone by the placement.
                win = d.find("scene")
                if win["frame"][:2] == list(SCENE_AT):
                    return win
                gnomeenv.gt.move_frame(win["id"], *SCENE_AT)
                return None
            harness.wait_until(placed, interval=0.3, what="the scene window at %r" % (SCENE_AT,))
            time.sleep(0.5)
            # The desktop as it is without the program: what lies under the strip's box.
            cls.bare = d.screenshot()
            cls.log = open(os.path.join(d.lab, "app.log"), "wb")
            cls.app = None
        except BaseException:
            d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stop_program()
        cls.desk.close()
        cls.log.close()

    # ------------------------------------------------------------------ the program

    @classmethod
    def output(cls):
        with open(os.path.join(cls.desk.lab, "app.log"), "rb") as f:
            return f.read().decode(errors="replace")[-4000:]

    @classmethod
    def start_program(cls, *args, env=None):
        cls.app = cls.desk.spawn([cls.binary, *args], env=env, stdout=cls.log,
                                 stderr=subprocess.STDOUT)
        return cls.app

    @classmethod
    def stop_program(cls):
        if cls.app and cls.app.poll() is None:
            cls.app.terminate()
            cls.app.wait(10)
        # The launcher execs the program, so its pid is the program's.
        harness.wait_until(lambda: not cls.desk.ours(), timeout=10, what="the program gone")

    def strip(self):
        for w in self.desk.ours():
            if w["frame"][3] == self.strip_rect[3] and w["showing"] and not w["minimized"]:
                return w
        return None

    def overlay(self):
        for w in self.desk.ours():
            if w["fullscreen"] and w["showing"]:
                return w
        return None

    def wait_docked(self, where=None):
        where = where or self.strip_rect

        def docked():
            strip = self.strip()
            if strip and strip["frame"] == list(where) and not self.overlay():
                return strip
            # Else what there is, for the message.
            return [(w["title"][:12], w["frame"], w["minimized"], w["showing"],
                     w["fullscreen"]) for w in self.desk.ours()]
        return harness.wait_until(docked, ok=lambda v: isinstance(v, dict), timeout=15,
                                  what="the strip docked at %r; program output:\n%s"
                                  % (where, self.output()))

    def button(self, name, overlay, left=None):
        """A toolbar button's centre: on the strip (from `left`, else where it docks) or on
        the overlay's toolbar, at the screen's top-left corner."""
        bx, by, bw, bh = harness.program_layout().button(name)
        s = self.SCALE
        left = self.strip_rect[0] if left is None else left
        left, top = (0, 0) if overlay else (left, self.strip_rect[1])
        return left + (bx + bw // 2) * s, top + (by + bh // 2) * s

    def ticker(self, img):
        x, y, w, h = on_screen(scene.TICKER)
        return img.getpixel((x + w // 2, y + h // 2))

    def check_picture(self, img, what, before):
        """The frozen picture on the overlay holds neither the strip nor an older overlay."""
        x, y, w, h = self.strip_rect
        box = (x, y, x + w, y + h)
        diff = ImageChops.difference(img.crop(box), self.bare.crop(box)).getbbox()
        if diff and os.environ.get("TESSARON_SHOTS_DIR"):
            img.save(os.path.join(os.environ["TESSARON_SHOTS_DIR"],
                                  "%s.png" % re.sub(r"\W+", "-", what)))
        self.assertIsNone(diff, "%s: the strip's box differs from the desktop under it "
                          "(at %r of the box)" % (what, diff))
        tick = self.ticker(img)
        steps = [scene.ticker_colour(n) for n in range(int(time.monotonic() / scene.TICK_S) + 5)]
        self.assertIn(tick, steps[-2000:], "%s: the ticker shows %r, no colour of its own "
                      "(a window faded over it?)" % (what, tick))
        self.assertNotEqual(tick, before, "%s: the picture is the one before" % what)
        return tick

    def captured(self, before, what):
        """Waits for the overlay showing a picture newer than `before`; checks it."""
        def fresh():
            if not self.overlay():
                return None
            img = self.desk.screenshot()
            ok = img.getpixel((2, 2)) == TOOLBAR_RED and self.ticker(img) != before
            return img if ok else None
        img = harness.wait_until(fresh, timeout=20, interval=0,
                                 what="%s: an overlay with a new picture; program output:\n%s"
                                 % (what, self.output()))
        self.picture = img
        return self.check_picture(img, what, before)

    def escape(self):
        self.desk.key("Escape")
        self.wait_docked()

    # ------------------------------------------------------------------ rows

    def test_1_strip_docked_below_the_top_bar(self):
        d, (W, H) = self.desk, self.SIZE
        print("scale %s: the top bar %d rows high, the strip at %r" %
              (self.SCALE, self.top_bar, self.strip_rect), file=sys.stderr)
        self.start_program(env={"TESSARON_SHORTCUT_LOG": "1"})
        strip = self.wait_docked()
        # No program takes a global key on GNOME: an X grab under XWayland would hear it only
        # over X windows. The setting says where to bind the command instead.
        harness.wait_until(lambda: "capture shortcut" in self.output(), timeout=10,
                           what="the capture shortcut's status")
        self.assertIn("Set it in the desktop's keyboard settings: tessaron --capture",
                      self.output())
        self.assertEqual(strip["client"], "x11", strip)
        self.assertEqual(strip["layer"], "DOCK", strip)
        self.assertEqual(gnomeenv.gt.workarea(), [0, self.band, W, H - self.band])
        # A maximised window stops below the strip, which stays above it when focused.
        other = d.spawn(["/usr/bin/python3", scene.__file__, "maximised", "800", "600",
                         "maximize"], env={"GDK_BACKEND": "wayland"}, stdout=subprocess.PIPE)
        try:
            self.assertEqual(other.stdout.readline().strip(), b"ready")
            win = harness.wait_until(lambda: (d.find("maximised") or {}).get("maximized") and
                                     d.find("maximised"), what="a maximised window")
            harness.wait_until(lambda: d.find("maximised")["frame"] ==
                               [0, self.band, W, H - self.band],
                               what="the maximised window below the strip: %r" % win)
            gnomeenv.gt.activate(d.find("maximised")["id"])
            time.sleep(0.3)
            order = [w["title"] for w in d.windows()]
            self.assertLess(order.index("maximised"), order.index(self.strip()["title"]),
                            "the strip is under the maximised window: %r" % order)
        finally:
            other.terminate()
            other.wait()
        # A second start leaves it where it is and ends at once.
        r = d.run([self.binary], timeout=20, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.wait_docked()
        # Minimised it leaves the band; a second start brings it back docked.
        d.click(*self.button("minimize", False))
        harness.wait_until(lambda: not self.strip(), what="the strip minimised")
        harness.wait_until(lambda: gnomeenv.gt.workarea() ==
                           [0, self.top_bar, W, H - self.top_bar], what="the band given back")
        # Restored, the strip docks at the monitor's left edge, as on every desktop.
        d.run([self.binary], timeout=20)
        self.wait_docked((0,) + self.strip_rect[1:])
        self.assertEqual(gnomeenv.gt.workarea(), [0, self.band, W, H - self.band])
        # Stop docks it centred again.
        d.click(*self.button("capture", False, left=0))
        self.captured(None, "a capture from the restored strip")
        self.escape()

    def test_3_tools_on_the_frozen_picture(self):
        d, s = self.desk, self.SCALE
        if not self.app or self.app.poll() is not None:
            self.start_program()
        self.wait_docked()
        d.click(*self.button("capture", False))
        self.captured(None, "a capture for the tools")
        # The overlay shows the screen's own device pixels, one for one: the scene's blocks
        # at odd places and of odd sizes, and its one-pixel line, as the desktop showed them
        # (a picture resampled on its way, to logical pixels and back, blurs their edges).
        x, y = SCENE_AT
        box = (x, y, x + SCENE_SIZE[0], y + SCENE_SIZE[1])
        tx, ty, tw, th = on_screen(scene.TICKER)
        shown, bare = self.picture.crop(box), self.bare.crop(box)
        for img in (shown, bare):
            img.paste((0, 0, 0), (tx - x, ty - y, tx - x + tw, ty - y + th))
        self.assertIsNone(ImageChops.difference(shown, bare).getbbox(),
                          "the frozen picture differs from the screen")
        # Measure: the red block's runs.
        rx, ry, rw, rh = on_screen(scene.BLOCKS["red"])
        d.key("alt+m")
        d.set_clipboard("-")
        d.click(rx + 7, ry + 9)
        self.assertEqual(d.wait_clipboard(measure_text(rw, rh)), measure_text(rw, rh))
        # Color Pick on the one-pixel line, and the pixel beside it; the magnifier with Shift.
        d.click(*self.button("color", True))
        lx, ly, _, _ = on_screen(scene.BLOCKS["line"])
        for px, colour in ((lx, scene.BLOCKS["line"][4]), (lx - 1, scene.BACKGROUND)):
            text = "#%02X%02X%02X" % colour
            d.set_clipboard("-")
            d.click(px, ly + 20)
            self.assertEqual(d.wait_clipboard(text), text)
        d.hover(lx, ly + 20)
        d.keydown("shift")
        d.down()
        d.up()
        d.keyup("shift")
        # The magnifier: ten screen pixels per picture pixel, the line ten wide.
        shot = d.wait_screen(lambda g: self.magnified_line(g, lx, ly + 20))
        self.assertTrue(self.magnified_line(shot, lx, ly + 20), "no 10x magnifier")
        d.key("Escape")
        self.wait_docked()

        # Detect Object around the blue block, a handle dragged out, Save Object.
        d.click(*self.button("capture", False))
        self.captured(None, "a capture for Detect Object")
        d.click(*self.button("detect", True))
        ox, oy, ow, oh = on_screen(scene.BLOCKS["blue"])
        d.set_clipboard("-")
        d.drag(ox - 25, oy - 25, ox + ow + 25, oy + oh + 25)
        self.assertEqual(d.wait_clipboard(measure_text(ow, oh)), measure_text(ow, oh))
        right, bottom = ox + ow, oy + oh
        # The bottom-right handle stands with its top-left corner one past the object.
        hx, hy = right + 5, bottom + 5
        shot = d.wait_screen(lambda g: g.getpixel((hx, hy)) == LINE)
        self.assertEqual(shot.getpixel((hx, hy)), LINE, "no handle at the corner")
        # Dragged by odd device pixels: the corner follows the pointer exactly, as the saved
        # cut-out's size shows (the handle itself stands on whole logical pixels).
        d.drag(hx, hy, hx + 15, hy + 7)
        right, bottom = right + 15, bottom + 7
        at = (right + 3 * s, bottom + 3 * s)
        picture = d.wait_screen(lambda g: g.getpixel(at) == LINE)
        self.assertEqual(picture.getpixel(at), LINE, "the handle did not follow")
        # Save Object, under the object's right end.
        out = os.path.join(d.lab, "object.png")
        d.click(right - 10 - 50 * s, bottom + 30 + 12 * s)
        harness.wait_until(lambda: d.find("Save As"), what="the file dialog; program output:\n"
                           + self.output())
        time.sleep(0.3)
        d.type_text(out)
        d.key("Return")
        harness.wait_until(lambda: os.path.exists(out), timeout=10, what="the saved object")
        time.sleep(0.2)
        img = Image.open(out).convert("RGB")
        self.assertEqual(img.size, (right - ox, bottom - oy))
        expected = self.bare.crop((ox, oy, right, bottom))
        self.assertIsNone(ImageChops.difference(img, expected).getbbox(), "the cut-out differs")
        harness.wait_until(lambda: self.overlay(), what="the overlay back after the dialog")
        d.key("Escape")
        self.wait_docked()

    @staticmethod
    def magnified_line(img, x, y):
        """Somewhere near (x, y) a black run exactly ten pixels wide in a row of grey."""
        colour = scene.BLOCKS["line"][4]
        for yy in range(max(0, y - 200), min(img.height, y + 200), 7):
            row = [img.getpixel((xx, yy)) for xx in range(max(0, x - 250), min(img.width, x + 250))]
            runs = re.findall(r"g(b{10})g", "".join(
                "b" if p == colour else "g" if p == scene.BACKGROUND else "." for p in row))
            if runs:
                return True
        return False



class Gnome(GnomeRows, unittest.TestCase):
    """Scale 1, and the rows that show the same at any scale: the captures in a row, xcb
    chosen by hand, the permission question (its buttons' places are of 1920x1080)."""

    def test_2_no_capture_shows_the_program(self):
        d = self.desk
        if not self.app or self.app.poll() is not None:
            self.start_program()
        self.wait_docked()
        tick = None
        ways = [
            ("the strip's button", lambda: d.click(*self.button("capture", False))),
            ("Alt+C on the strip", lambda: d.key("alt+c")),
            ("tessaron --capture", lambda: d.run([self.binary, "--capture"], timeout=20)),
        ]
        for what, do in ways:
            for i in range(CAPTURES_PER_WAY):
                with self.subTest(way=what, capture=i):
                    do()
                    tick = self.captured(tick, "%s #%d" % (what, i))
                    # Again from the overlay: the overlay itself must not be in the picture.
                    d.key("alt+c")
                    tick = self.captured(tick, "Alt+C on the overlay after %s #%d" % (what, i))
                    self.escape()
        # Cold: a start that captures at once, and Alt+C right after a start, no click. A new
        # process's overlay mapped under the pointer gets a move, and Measure, the tool a
        # capture starts with, draws its run through the pointer: the pointer rests in the
        # scene's grey, where the run stays clear of the strip's box and of the ticker.
        d.move(*on_screen((150, 150, 0, 0))[:2])
        for i in range(max(2, CAPTURES_PER_WAY // 2)):
            for what, args, key in (("cold start with --capture", ["--capture"], False),
                                    ("Alt+C right after a start", [], True)):
                with self.subTest(way=what, capture=i):
                    self.stop_program()
                    self.start_program(*args)
                    if key:
                        self.wait_docked()
                        d.key("alt+c")
                    tick = self.captured(tick, "%s #%d" % (what, i))
                    self.escape()


    def test_4_xcb_chosen_by_the_user(self):
        """QT_QPA_PLATFORM=xcb by hand: the same X11 windows, read through the portal."""
        d = self.desk
        self.stop_program()
        self.start_program(env={"QT_QPA_PLATFORM": "xcb"})
        self.wait_docked()
        d.key("alt+c")
        self.captured(None, "a capture under QT_QPA_PLATFORM=xcb")
        self.escape()

    def test_5_a_stored_refusal_is_named_with_its_reset(self):
        d = self.desk
        if not self.probe:
            self.fail("TESSARON_WL_CAPTURE_PROBE must name the built wl_capture_probe")
        d.permission("no")
        try:
            r = d.run([self.probe, "--source", "portal"], stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, text=True, timeout=60)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("a refusal given earlier is stored", r.stderr)
            command = r.stderr.strip().splitlines()[-1].strip()
            self.assertTrue(command.startswith("gdbus call"), r.stderr)
            # The command the message gives, run as a user would: the refusal is gone.
            reset = d.run(["/bin/sh", "-c", command], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
            self.assertEqual(reset.returncode, 0, reset.stdout)
            self.assertNotIn("'no'", d.stored_permission() or "")
            # GNOME asks again; allowed, the program reads.
            if not self.app or self.app.poll() is not None:
                self.start_program()
            self.wait_docked()
            d.key("alt+c")
            harness.wait_until(lambda: d.modal() > 0, what="GNOME's permission question")
            time.sleep(0.5)
            d.click(*ALLOW)
            self.captured(None, "a capture allowed after the reset")
            self.escape()
        finally:
            d.permission("yes")

    def test_6_the_question_unanswered(self):
        """GNOME's question left alone: the program stops waiting after 30 s and says why."""
        d = self.desk
        if not self.probe:
            self.fail("TESSARON_WL_CAPTURE_PROBE must name the built wl_capture_probe")
        d.permission(None)
        try:
            t0 = time.monotonic()
            r = d.run([self.probe, "--source", "portal"], stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, text=True, timeout=60)
            waited = time.monotonic() - t0
            print("the read gave up after %.1f s" % waited, file=sys.stderr)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("got no answer within 30 s", r.stderr)
            # GNOME leaves its question up, with no time limit of its own; answered once the
            # program stopped waiting, nothing is kept.
            self.assertGreater(d.modal(), 0, "GNOME's question went away")
            d.click(*ALLOW)
            harness.wait_until(lambda: d.modal() == 0, what="the question answered")
            self.assertNotIn("'yes'", d.stored_permission() or "")
        finally:
            d.permission("yes")




class GnomeScaleTwo(GnomeRows, unittest.TestCase):
    """Scale 2: the strip twice the size, and the tools in device pixels."""
    SCALE = 2
    SIZE = (2560, 1440)  # 1280x720 logical: the strip's 1110 columns fit

class GnomeFractionalScaling(unittest.TestCase):
    """Scale 2 with GNOME's fractional scaling on (mutter's "scale-monitor-framebuffer"):
    mutter lays the 2560x1440 monitor out in logical pixels, gives XWayland a 1280x720 screen
    and scales X programs' windows by 2, so no X program sees the screen's device pixels. A
    capture says so, with both sizes, and freezes nothing: a resampled picture measured a
    201x121 block as 100x60."""

    def test_a_capture_says_the_screen_is_scaled(self):
        binary = harness.program_binary()
        probe = os.environ.get("TESSARON_WL_CAPTURE_PROBE")
        if not probe:
            self.fail("TESSARON_WL_CAPTURE_PROBE must name the built wl_capture_probe")
        d = gnomeenv.Desktop(2560, 1440, scale=2, mutter_features=["scale-monitor-framebuffer"])
        app = None
        try:
            d.start()
            d.permission("yes")
            why = ("a picture of 2560x1440 pixels, while the X screen Tessaron runs on "
                   "(XWayland) has 1280x720")
            # The reader the program takes under XWayland, on its own.
            r = d.run([probe, "--xcb"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                      text=True, timeout=60)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn(why, r.stderr)
            # The program: its message instead of an overlay; the strip stays docked. Places
            # in logical pixels here, as mutter gives them X windows.
            with open(os.path.join(d.lab, "app.log"), "wb") as log:
                app = d.spawn([binary], stdout=log, stderr=subprocess.STDOUT)
            strip = [(1280 - STRIP_W) // 2, 32, STRIP_W, STRIP_H]
            harness.wait_until(lambda: any(w["frame"] == strip for w in d.ours()),
                               timeout=15, what="the strip docked at %r" % (strip,))
            bx, by, bw, bh = harness.program_layout().button("capture")
            d.click(strip[0] + bx + bw // 2, strip[1] + by + bh // 2)
            # Whichever comes first: the message (a modal dialog) or an overlay.
            came = harness.wait_until(lambda: [w for w in d.ours() if w["showing"] and (
                w["fullscreen"] or w["type"] == MODAL_DIALOG)], timeout=20,
                what="the program's message")
            self.assertEqual([(w["title"], w["fullscreen"]) for w in came], [("Tessaron", False)],
                             "no message, or an overlay came up")
            self.assertTrue(any(w["frame"] == strip for w in d.ours()), "the strip moved")
        finally:
            if app and app.poll() is None:
                app.terminate()
                app.wait(10)
            d.close()


if __name__ == "__main__":
    unittest.main()
