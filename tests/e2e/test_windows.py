"""The Windows build (tessaron.exe and its deployed Qt) under Wine, end to end, at 96 and at
192 DPI: the strip and its appbar, Capture Screen against a known screen, Measure, Color
Pick, Detect Object with a handle drag, Save Object as PNG and BMP with and without a
transparent background, the Setting dialog, Minimize and restore, E&XIT.

    TESSARON_WIN_DEPLOY=build-windows/deploy python3 tests/e2e/test_windows.py

What Wine does with the program's appbar (Wine 8): its explorer keeps the list of appbars
and answers ABM_QUERYPOS from it (a second top-edge bar is placed below the strip), but it
reserves nothing: the work area stays the whole screen and a maximised window covers the
strip. The tests hold Wine to that, so that a Wine that starts reserving the band shows up.

Wine's screen device reads the X root window: other X clients' windows are in the capture,
as on the desktop the user sees. With TESSARON_SHOTS_DIR set, the 96 DPI run photographs
the strip, the overlay, Measure, Detect Object and the save dialog into that folder.
"""

import os
import sys
import tempfile
import time
import unittest

try:
    from PIL import Image
except ImportError:  # a python3 without PIL ahead of Debian's on the PATH
    if sys.executable != "/usr/bin/python3" and os.access("/usr/bin/python3", os.X_OK):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winenv  # noqa: E402
import xenv  # noqa: E402

BACKGROUND = (200, 220, 240)
LINE = (0, 0, 255)  # the default line colour: crosshair, handles, tint
# Odd places and sizes: at 192 DPI no logical pixel starts there, only device pixels reach.
BLOCK = (301, 203, 121, 79, (180, 40, 40))
SWATCHES = [(1001, 501, (0x11, 0xAB, 0xCD), "#11ABCD"), (1101, 501, (0xFE, 0x01, 0x80), "#FE0180")]
# The object to detect and save: a block with an inner patch, a one-pixel line (a cut-out
# shifted by a pixel cannot match), a notch at its top-right corner and a hole, both of
# the background.
OBJ = (701, 401, 121, 81)
OBJ_PARTS = [
    (701, 401, 121, 81, (40, 40, 120)),
    (721, 416, 50, 30, (250, 180, 30)),
    (706, 461, 100, 1, (255, 255, 255)),
    (802, 401, 20, 15, BACKGROUND),
    (786, 436, 12, 9, BACKGROUND),
]
HANDLE_MOVE = (15, 5)  # screen pixels, odd: exact only if the drag is in device pixels
VIEWER_AT = (1301, 651)
SHOTS = os.environ.get("TESSARON_SHOTS_DIR")


# The capture hot key: MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F9.
HOTKEY_MODS, HOTKEY_VK = "7", "0x78"


def measure_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


def escaped(text):
    """As winprobe prints the clipboard: CR and LF visible."""
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def viewer_picture():
    """What the viewer (an X client, not a Windows program) shows: stripes of known colours."""
    img = Image.new("RGB", (240, 160), (10, 120, 60))
    for i in range(0, 240, 16):
        img.paste((240, 200, 0), (i, 0, i + 8, 160))
    img.paste((255, 255, 255), (100, 60, 140, 100))
    return img


class WindowsProgram:
    """The session, in order; a subclass names the DPI and the screen."""

    DPI = 96
    SIZE = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        cls.s = cls.DPI // 96
        cls.W, cls.H = cls.SIZE
        cls.bar = 32 * cls.s  # the strip's and the overlay toolbar's height
        cls.picture = Image.new("RGB", cls.SIZE, BACKGROUND)
        for x, y, w, h, c in [BLOCK] + OBJ_PARTS + [(x, y, 40, 40, c) for x, y, c, _ in SWATCHES]:
            cls.picture.paste(c, (x, y, x + w, y + h))
        cls.desk = winenv.WineDesktop(dpi=cls.DPI, size=cls.SIZE)
        try:
            cls.desk.start()
            cls.desk.set_background(cls.picture, check_box=(0, cls.bar + 8) + cls.SIZE)
            cls.desk.start_app()
        except BaseException:
            cls.desk.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    # ------------------------------------------------------------------ helpers

    def shot(self, name, image=None):
        """Saves a photograph for the docs, scaled down as scripts/demo.py scales them."""
        if not SHOTS or self.DPI != 96:
            return
        os.makedirs(SHOTS, exist_ok=True)
        image = image or self.desk.screenshot()
        image = image.resize((960, image.height * 960 // image.width), Image.LANCZOS)
        image.save(os.path.join(SHOTS, name), optimize=True)

    def press(self, name):
        """Clicks a toolbar button wherever the toolbar is (strip or overlay)."""
        g = self.desk.main_geometry()
        self.assertIsNotNone(g, "no FormMain window to press %s on" % name)
        bx, by, bw, bh = self.desk.layout.button(name)
        self.desk.click(g[0] + (bx + bw // 2) * self.s, g[1] + (by + bh // 2) * self.s)

    def strip_rect(self):
        return ((self.W - xenv.STRIP_W * self.s) // 2, 0, xenv.STRIP_W * self.s, self.bar)

    def appbar_top(self):
        """Where the shell puts a second top-edge appbar: below the program's strip while
        the strip is registered, at 0 once it is removed."""
        return self.desk.probe_rect("appbar-top", str(self.W), str(self.bar))[1]

    def mark_clipboard(self):
        """A marker on the Windows clipboard, seen on the X side too: what the program
        copies next must replace it on both."""
        d = self.desk
        d.probe("set-clipboard", "-")
        self.assertEqual(xenv.poll(d.clipboard, lambda v: v == "-", timeout=5), "-",
                         "Wine did not export the marker to the X clipboard")

    def assert_clipboard(self, text, what):
        """Both views of the clipboard: X (xclip; Wine drops the CRs it exports) and the
        Windows one (winprobe), CR LF included."""
        d = self.desk
        x_text = text.replace("\r\n", "\n")
        self.assertEqual(d.wait_clipboard(x_text), x_text, what + ": X clipboard (xclip)")
        self.assertEqual(d.probe("clipboard").strip(), "text " + escaped(text),
                         what + ": Windows clipboard (CF_UNICODETEXT)")

    def overlay_up(self):
        g = self.desk.main_geometry()
        return g == (0, 0, self.W, self.H)

    def wait_overlay(self):
        d = self.desk
        g = d.wait_main_geometry((0, 0, self.W, self.H), timeout=20)
        self.assertEqual(g, (0, 0, self.W, self.H), "no full-screen overlay")
        shot = d.wait_screen(lambda s: s.getpixel((2, 1)) == xenv.TOOLBAR_RED and
                             s.getpixel((self.W - 3, self.bar - 2)) == xenv.TOOLBAR_RED,
                             timeout=20)
        self.assertEqual((shot.getpixel((2, 1)), shot.getpixel((self.W - 3, self.bar - 2))),
                         (xenv.TOOLBAR_RED,) * 2, "the overlay's toolbar is not red across")
        return shot

    def ensure_overlay(self):
        if not self.overlay_up():
            self.press("capture")
            self.wait_overlay()

    def below_bar(self, image):
        return image.crop((0, self.bar, self.W, self.H))

    # ------------------------------------------------------------------ the session

    def test_1_strip_docked_as_an_appbar(self):
        d = self.desk
        rect = self.strip_rect()
        self.assertEqual(d.wait_main_geometry(rect), rect,
                         "the strip should be %dx%d, centred at the top" % rect[2:])
        left, top, w, h = rect
        self.assertEqual(d.probe_rect("window", "FormMain"), (left, top, left + w, top + h),
                         "the strip's rectangle as Windows programs see it (device pixels)")
        self.shot("01-strip.png")
        self.assertEqual(xenv.poll(self.appbar_top, lambda t: t == self.bar), self.bar,
                         "the shell should place another top-edge appbar below the strip "
                         "(the strip registered as an appbar)")
        # Wine reserves nothing for an appbar: the work area is the X work area, the whole
        # screen under openbox with no panel.
        self.assertEqual(d.probe_rect("workarea"), (0, 0, self.W, self.H),
                         "Wine's work area with the strip docked")
        # ... so a maximised window takes the whole screen, over the strip.
        # A pixel of the strip's own background, left of its first button.
        at = (left + 2 * self.s, 1 * self.s)
        seen = d.wait_screen(lambda s: s.getpixel(at) == xenv.STRIP_PINK)
        self.assertEqual(seen.getpixel(at), xenv.STRIP_PINK, "the strip is not on the screen")
        probe = d.start_probe_window()
        try:
            def last_rect():
                lines = [ln.split() for ln in d.log("probe-window").splitlines()
                         if ln.startswith("rect ")]
                return tuple(int(n) for n in lines[-1][1:]) if lines else None

            # No band kept at the top: the window reaches the top edge across the screen.
            # (Its bottom is Wine's and openbox's business, which changed with the machine:
            # at 192 DPI the frame was seen at (-5, -23, 3845, 2151) on a 3840x2160 screen.)
            def covers_screen(r):
                return r is not None and r[0] <= 0 and r[1] <= 0 and r[2] >= self.W

            self.assertIsNotNone(d.window("winprobe maximized", timeout=30),
                                 "the maximised probe window did not appear")
            r = xenv.poll(last_rect, covers_screen, timeout=10)
            self.assertTrue(covers_screen(r), "a maximised window should cover the whole "
                            "screen under Wine (no band kept for appbars); its rectangle: %r"
                            % (r,))
            # The strip is under it on the screen.
            seen = d.wait_screen(lambda s: s.getpixel(at) != xenv.STRIP_PINK)
            self.assertNotEqual(seen.getpixel(at), xenv.STRIP_PINK,
                                "the strip should be covered by the maximised window")
        finally:
            probe.terminate()
            probe.wait(timeout=10)
        gone = xenv.poll(lambda: d.window("winprobe maximized", timeout=0), lambda v: v is None)
        self.assertIsNone(gone, "the probe window stayed after its process ended")

    def test_2_capture_shows_the_screen(self):
        d = self.desk
        if self.overlay_up():
            self.press("stop")
            self.assertEqual(d.wait_main_geometry(self.strip_rect()), self.strip_rect())
        # An X client's window on the screen: Wine's screen device reads the X root, so the
        # capture must show it, pixel for pixel, with the background around it.
        view = viewer_picture()
        wid = d.start_viewer(view, maximised=False, title="xviewer")
        viewer_proc = d.process("xviewer")
        try:
            d.x("xdotool", "windowmove", "--sync", str(wid), *map(str, VIEWER_AT), check=False)
            time.sleep(0.3)
            vx, vy = d.geometry(wid)[:2]  # the client, inside openbox's frame
            client = (vx, vy, vx + view.width, vy + view.height)
            fx, fy, fw, fh, _ = d.geometry(d.frame(wid))
            before = d.wait_screen(lambda s: s.crop(client) == view)
            self.assertEqual(xenv.diff_points(before.crop(client), view), [],
                             "the viewer does not show its picture")
            self.press("capture")
            shot = self.wait_overlay()
        finally:
            viewer_proc.terminate()
            viewer_proc.wait(timeout=10)
        self.assertEqual(xenv.diff_points(shot.crop(client), view), [],
                         "the overlay should show the viewer's picture where it was "
                         "((x, y) in the viewer, overlay, viewer)")
        # Around the viewer, the background. Its frame is left out: openbox draws the title
        # bar anew when the click on the strip takes the focus, a race with the read.
        want = self.picture.copy()
        want.paste(shot.crop((fx, fy, fx + fw, fy + fh)), (fx, fy))
        self.assertEqual(xenv.diff_points(self.below_bar(shot), self.below_bar(want)), [],
                         "the overlay around the viewer should be the background picture "
                         "((x, y) below the toolbar, overlay, picture)")
        self.shot("02-capture.png", shot)

    def test_2a_capture_shortcut(self):
        # The program's hot key (Ctrl+Alt+Shift+F9, RegisterHotKey; Wine takes it through an
        # X grab) captures, as Capture Screen does.
        d = self.desk
        if self.overlay_up():
            self.press("stop")
        self.assertEqual(d.wait_main_geometry(self.strip_rect()), self.strip_rect())
        self.assertEqual(d.probe("hotkey", HOTKEY_MODS, HOTKEY_VK).strip(), "taken",
                         "the program holds no hot key")
        d.key("ctrl+alt+shift+F9")
        shot = self.wait_overlay()
        self.assertEqual(xenv.diff_points(self.below_bar(self.picture), self.below_bar(shot)), [],
                         "(x, y, picture, overlay) after the hot key")

    def test_3_measure_copies_crlf_text(self):
        d = self.desk
        self.ensure_overlay()
        self.press("measure")
        bx, by, bw, bh, _ = BLOCK
        x, y = bx + 50, by + 37
        self.mark_clipboard()
        d.hover(x, y)
        d.click(x, y)
        self.assert_clipboard(measure_text(bw, bh), "Measure of the %dx%d block" % (bw, bh))
        # The crosshair across the run, in device pixels: row y over the block, not beyond.
        shot = d.screenshot()
        row = [shot.getpixel((i, y)) for i in range(bx - 1, bx + bw + 1)]
        self.assertEqual(row, [BACKGROUND] + [LINE] * bw + [BACKGROUND],
                         "the crosshair's row through the block")
        self.shot("03-measure.png", shot)

    def test_4_color_pick_copies_hex(self):
        d = self.desk
        self.ensure_overlay()
        self.press("color")
        for x, y, colour, text in SWATCHES:
            with self.subTest(colour=text):
                self.mark_clipboard()
                d.click(x + 20, y + 20)
                self.assert_clipboard(text, "Color Pick on %s" % text)

    def tick_save_transparent(self):
        d = self.desk
        self.press("setting")
        wid = d.window("Setting", timeout=15)
        self.assertIsNotNone(wid, "the Setting dialog did not appear over the overlay")
        size = tuple(v * self.s for v in d.layout.setting_size)
        g = xenv.poll(lambda: d.geometry(wid), lambda g: g and tuple(g[2:4]) == size)
        self.assertEqual(g and tuple(g[2:4]), size, "the Setting dialog's size")
        bx, by, bw, bh = d.layout.setting_box("save_transparent")
        side = min(bw, bh) * self.s
        box = (g[0] + bx * self.s, g[1] + by * self.s)
        box = box + (box[0] + side, box[1] + side)
        before = d.wait_screen(lambda s: s.crop(box).getcolors(4096) is not None and
                               len(s.crop(box).getcolors(4096)) > 1).crop(box)
        d.click(box[0] + side // 2, box[1] + side // 2)
        after = xenv.poll(lambda: d.screenshot().crop(box), lambda s: s != before, timeout=5)
        self.assertNotEqual(after, before, "the check box did not change on the screen")
        # Closed as a user would (Alt+F4): it only hides.
        d.x("xdotool", "windowactivate", "--sync", str(wid), check=False)
        d.key("alt+F4")
        self.assertIsNone(xenv.poll(lambda: d.window("Setting", timeout=0), lambda v: v is None),
                          "the Setting dialog did not close on Alt+F4")

    def save_as(self, rect, name, photo=False):
        """Presses Save Object 1 (found below the object), types the path into Qt's own
        file dialog, Return; returns the decoded file."""
        d = self.desk
        l, t, r, b = rect
        shot = d.screenshot()
        # The button (100x25 logical pixels) stands a little below the object, right-aligned
        # to it: the first rows below where a run of the picture's pixels is covered.
        def covered(y):
            return [x for x in range(l, r) if shot.getpixel((x, y)) != self.picture.getpixel((x, y))]

        rows = []
        for y in range(b + 1, min(b + 100 * self.s, self.H)):
            if len(covered(y)) >= 50 * self.s:
                rows.append(y)
            elif rows:
                break
        self.assertTrue(rows, "no Save Object button below the object")
        xs = covered(rows[len(rows) // 2])
        d.click((xs[0] + xs[-1]) // 2, rows[len(rows) // 2])
        dialog = d.window("Save As", timeout=15)
        self.assertIsNotNone(dialog, "no \"Save As\" dialog after Save Object")
        dg = d.geometry(dialog)
        centre = (dg[0] + dg[2] // 2, dg[1] + dg[3] // 2)
        # Painted (its list is white, the picture under it is not): then it takes keys.
        painted = d.wait_screen(lambda s: s.getpixel(centre) == (255, 255, 255), timeout=15)
        self.assertEqual(painted.getpixel(centre), (255, 255, 255), "the dialog was not drawn")
        if photo:
            self.shot("05-save-dialog.png", painted)
        folder = d.folder("saved")
        d.key("ctrl+a")  # the last name stands in the field
        d.type_text(winenv.z_path(os.path.join(folder, name)))
        # Return once the typing is drawn: the dialog's completer pops up and goes as the path
        # grows, and a Return that reaches it while it is still up is the completer's.
        last = [None]

        def still(shot):
            box = shot.crop((dg[0], dg[1], dg[0] + dg[2], dg[1] + dg[3])).tobytes()
            same, last[0] = box == last[0], box
            return same
        xenv.poll(lambda: still(d.screenshot()), timeout=5, interval=0.3)
        typed = d.screenshot()
        d.key("Return")
        self.assertIsNone(xenv.poll(lambda: d.window("Save As", timeout=0), lambda v: v is None),
                          "the file dialog stayed open")
        path = os.path.join(folder, name)
        if not xenv.poll(lambda: os.path.exists(path), timeout=10):
            # What the dialog showed before Return, and any file of that name elsewhere.
            out = os.path.join(tempfile.gettempdir(), "tessaron-save-dialog-" + name + ".png")
            typed.save(out)
            strays = [os.path.join(r, f) for r, _, fs in os.walk(d.tmp) for f in fs
                      if f.startswith(os.path.splitext(name)[0])]
            self.fail("%s was not written; the folder holds %r; files of that name: %r; the "
                      "dialog before Return: %s" % (name, os.listdir(folder), strays, out))
        time.sleep(0.2)  # written under a temporary name and renamed: complete once there
        img = Image.open(path)
        img.load()
        return img

    def detect_and_widen(self):
        """Detects the object, drags its bottom-right handle by HANDLE_MOVE; returns the
        rectangle the tint then shows, (left, top, right, bottom)."""
        d = self.desk
        ox, oy, ow, oh = OBJ
        self.mark_clipboard()
        d.drag(ox - 25, oy - 25, ox + ow + 25, oy + oh + 25)
        self.assert_clipboard(measure_text(ow, oh), "Detect Object")
        right, bottom = ox + ow, oy + oh
        # The bottom-right handle (20 logical pixels square) starts at the object's corner.
        hx, hy = right + 8, bottom + 8
        shot = d.wait_screen(lambda s: s.getpixel((hx, hy)) == LINE)
        self.assertEqual(shot.getpixel((hx, hy)), LINE, "no handle at the bottom-right corner")
        dx, dy = HANDLE_MOVE
        d.drag(hx, hy, hx + dx, hy + dy, steps=max(dx, dy))
        rect = (ox, oy, right + dx, bottom + dy)

        def tinted(s, x, y):
            want = tuple((a + b) / 2 for a, b in zip(self.picture.getpixel((x, y)), LINE))
            return all(abs(a - b) <= 1 for a, b in zip(s.getpixel((x, y)), want))

        def edges(s):
            """The tint's right and bottom edges along a row and a column of the object."""
            my, mx = oy + 30, ox + 10
            xs = [x for x in range(ox, rect[2] + 4) if tinted(s, x, my)]
            ys = [y for y in range(oy, rect[3] + 4) if tinted(s, mx, y)]
            return (xs[-1] + 1 if xs else None, ys[-1] + 1 if ys else None)

        shot = d.wait_screen(lambda s: edges(s) == rect[2:])
        self.assertEqual(edges(shot), rect[2:], "the tint's right and bottom edges after the "
                         "handle drag of %r (screen pixels)" % (HANDLE_MOVE,))
        return rect, shot

    def test_5_detect_adjust_and_save(self):
        self.ensure_overlay()
        self.press("detect")
        # A save takes the button and the object's panel away: each file is a detection.
        for name, transparent in (("plain.png", False), ("plain.bmp", False),
                                  ("clear.png", True), ("clear.bmp", True)):
            with self.subTest(file=name):
                if transparent and not getattr(self, "_ticked", False):
                    self.tick_save_transparent()
                    type(self)._ticked = True
                rect, shot = self.detect_and_widen()
                if name == "plain.png":
                    self.shot("04-detect.png", shot)
                cut = self.picture.crop(rect)
                img = self.save_as(rect, name, photo=(name == "plain.png"))
                self.assertEqual(img.format, name[-3:].upper(), name)
                self.assertEqual(img.size, cut.size, "size of %s" % name)
                if not transparent:
                    self.assertEqual(img.mode, "RGB", name)
                    self.assertEqual(xenv.diff_points(img, cut), [], "%s: (x, y, file, screen)"
                                     % name)
                    continue
                self.assertEqual(img.mode, "RGBA", name)
                wrong = []
                for y in range(cut.height):
                    for x in range(cut.width):
                        want, got = cut.getpixel((x, y)), img.getpixel((x, y))
                        if (got[3] != 0) if want == BACKGROUND else (got != want + (255,)):
                            wrong.append((x, y, got, want))
                self.assertEqual(wrong[:5], [], "%s: %d pixels wrong (x, y, file, screen); only "
                                 "the background should be transparent" % (name, len(wrong)))

    def minimise_and_restore(self, restored, what):
        """Minimize, then a restore from outside (what a task bar does: _NET_ACTIVE_WINDOW);
        the appbar goes while minimised and comes back."""
        d = self.desk
        self.press("minimize")
        wid = d.minimised_main(timeout=10)
        self.assertIsNotNone(wid, "Minimize should leave the %s minimised (Iconic)" % what)
        self.assertEqual(xenv.poll(self.appbar_top, lambda t: t == 0), 0,
                         "minimised from the %s, the strip's appbar should be removed" % what)
        d.x("xdotool", "windowactivate", str(wid), check=False)
        self.assertEqual(d.wait_main_geometry(restored), restored,
                         "restored, the %s should be at %r" % (what, restored))
        self.assertEqual(xenv.poll(self.appbar_top, lambda t: t == self.bar), self.bar,
                         "restored, the strip should be an appbar again")

    def test_6_minimise_restore_and_exit(self):
        d = self.desk
        self.ensure_overlay()
        self.minimise_and_restore((0, 0, self.W, self.H), "overlay")
        self.wait_overlay()
        self.press("stop")
        self.assertEqual(d.wait_main_geometry(self.strip_rect()), self.strip_rect(),
                         "Stop should bring the strip back")
        # The Setting dialog opens from the strip and closes.
        self.press("setting")
        wid = d.window("Setting", timeout=15)
        self.assertIsNotNone(wid, "the Setting dialog did not open from the strip")
        d.x("xdotool", "windowactivate", "--sync", str(wid), check=False)
        d.key("alt+F4")
        self.assertIsNone(xenv.poll(lambda: d.window("Setting", timeout=0), lambda v: v is None),
                          "the Setting dialog did not close")

        # Docked again at the top-left corner, as on X11.
        self.minimise_and_restore((0, 0, xenv.STRIP_W * self.s, self.bar), "strip")

        self.press("exit")
        self.assertEqual(d.wait_app_exit(timeout=20), 0, "E&XIT should end with status 0")
        self.assertEqual(self.appbar_top(), 0, "after E&XIT the appbar should be removed")
        self.assertEqual(d.probe("hotkey", HOTKEY_MODS, HOTKEY_VK).strip(), "free",
                         "after E&XIT the hot key should be free")
        self.assertEqual(d.probe_rect("workarea"), (0, 0, self.W, self.H),
                         "the work area after E&XIT")


class At96Dpi(WindowsProgram, unittest.TestCase):
    DPI = 96
    SIZE = (1920, 1080)


# 200 %: a 4K screen, where the doubled strip (2220 device pixels) fits.
class At192Dpi(WindowsProgram, unittest.TestCase):
    DPI = 192
    SIZE = (3840, 2160)


if __name__ == "__main__":
    unittest.main()
