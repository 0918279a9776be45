"""Save Object: detect an object, widen its rectangle with the bottom-right handle, save it
through the file dialog, and read the file back with PIL."""

import os
import sys
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402

BACKGROUND = (235, 235, 220)
# The object: a dark block with an inner patch and a one-pixel line (a cut-out shifted by a
# pixel cannot match), a notch at its top-right corner and a hole, both of the background.
OBJ_X, OBJ_Y, OBJ_W, OBJ_H = 300, 200, 120, 80
PICTURE = xenv.picture(BACKGROUND, [
    (OBJ_X, OBJ_Y, OBJ_W, OBJ_H, (40, 40, 120)),
    (OBJ_X + 20, OBJ_Y + 15, 50, 30, (250, 180, 30)),
    (OBJ_X + 5, OBJ_Y + 60, 100, 1, (255, 255, 255)),
    (OBJ_X + OBJ_W - 20, OBJ_Y, 20, 15, BACKGROUND),
    (OBJ_X + 85, OBJ_Y + 35, 12, 9, BACKGROUND),
])
HANDLE_MOVE = (15, 5)

# An object in the screen's bottom-right corner, patterned like the one above. Its own
# corner pixels are of the background: the detection takes the background from the dragged
# rectangle's corners, and a drag to the screen's corner ends there.
CORNER_X, CORNER_Y = xenv.SCREEN_W - 220, xenv.SCREEN_H - 150
CORNER_PICTURE = xenv.picture(BACKGROUND, [
    (CORNER_X, CORNER_Y, 220, 150, (40, 40, 120)),
    (CORNER_X + 30, CORNER_Y + 20, 60, 40, (250, 180, 30)),
    (CORNER_X + 5, CORNER_Y + 100, 210, 1, (255, 255, 255)),
    (CORNER_X + 120, CORNER_Y + 110, 1, 40, (255, 255, 255)),
    (xenv.SCREEN_W - 1, xenv.SCREEN_H - 1, 1, 1, BACKGROUND),
])


class SaveObject(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.desk.set_background(PICTURE)
        # As from a root shell or su: no runtime folder named (nothing is printed for it: see
        # test_save_after_widening_with_the_handle).
        self.desk.start_app({"XDG_RUNTIME_DIR": None, "TMPDIR": self.desk.folder("tmp")})
        self.out_dir = self.desk.folder("saved")

    def detect(self, handle_move=None):
        """Detects the object; with handle_move, drags the bottom-right handle by it.
        Returns the rectangle (left, top, right, bottom) the program now holds."""
        d = self.desk
        d.click_button("detect")
        d.set_clipboard("-")
        d.drag(OBJ_X - 25, OBJ_Y - 25, OBJ_X + OBJ_W + 25, OBJ_Y + OBJ_H + 25)
        text = "width: %dpx;\r\nheight: %dpx;\r\n" % (OBJ_W, OBJ_H)
        self.assertEqual(d.wait_clipboard(text), text, "the object was not detected")
        right, bottom = OBJ_X + OBJ_W, OBJ_Y + OBJ_H
        if handle_move:
            # The handle's top-left corner is (right, bottom), one past the object.
            hx, hy = right + 10, bottom + 10
            shot = d.wait_screen(lambda s: s.getpixel((hx, hy)) == (0, 0, 255))
            self.assertEqual(shot.getpixel((hx, hy)), (0, 0, 255),
                             "no handle at the object's bottom-right corner")
            d.drag(hx, hy, hx + handle_move[0], hy + handle_move[1])
            right, bottom = right + handle_move[0], bottom + handle_move[1]
        return OBJ_X, OBJ_Y, right, bottom

    def save(self, rect, typed_name):
        """Presses "Save Object 1" under the rectangle, types the path in the dialog."""
        _, _, right, bottom = rect
        self.desk.click(right - 110 + 50, bottom + 30 + 12)
        self.type_path_in_dialog(typed_name)

    def type_path_in_dialog(self, typed_name):
        d = self.desk
        dialog = d.window("Save As", timeout=10)
        self.assertIsNotNone(dialog, "no file dialog after Save Object; windows: %r"
                             % d.x("xdotool", "search", "--onlyvisible", "--name", "."))
        self.assertEqual(xenv.poll(d.active_window, lambda w: w == dialog, timeout=5), dialog,
                         "the file dialog does not have the keyboard")
        d.type_text(os.path.join(self.out_dir, typed_name))
        d.key("Return")
        gone = xenv.poll(lambda: d.window("Save As", timeout=0), lambda w: w is None)
        self.assertIsNone(gone, "the file dialog stayed open")

    def saved(self, name):
        path = os.path.join(self.out_dir, name)
        self.assertTrue(xenv.poll(lambda: os.path.exists(path), timeout=10),
                        "%s was not written; folder holds %r; error box: %r" % (
                            name, os.listdir(self.out_dir),
                            self.desk.window("Tessaron", timeout=0)))
        img = Image.open(path)
        img.load()
        return img

    def assert_opaque_cutout(self, img, rect, picture=PICTURE):
        l, t, r, b = rect
        self.assertEqual(img.format, "PNG")
        self.assertEqual(img.mode, "RGB")
        self.assertEqual(img.size, (r - l, b - t))
        self.assertEqual(xenv.diff_points(img, picture.crop(rect)), [],
                         "(x, y, file, picture)")

    def test_save_after_widening_with_the_handle(self):
        d = self.desk
        d.capture()
        rect = self.detect(HANDLE_MOVE)
        # Nothing on the terminal that is not for the user: not Qt's word on the runtime folder
        # it was not given, nor on the grabs the handle does not ask for.
        self.assertEqual(d.app_output(), "", "the start, a capture and a handle's drag printed")
        self.save(rect, "object.png")
        self.assert_opaque_cutout(self.saved("object.png"), rect)

    def test_name_without_extension_becomes_png(self):
        d = self.desk
        d.capture()
        rect = self.detect()
        self.save(rect, "cutout")
        self.assert_opaque_cutout(self.saved("cutout.png"), rect)
        self.assertFalse(os.path.exists(os.path.join(self.out_dir, "cutout")))

    def assert_background_transparent(self, img, rect):
        self.assertIn(img.format, ("PNG", None))  # None: converted from a PNG
        self.assertEqual(img.mode, "RGBA")
        l, t, r, b = rect
        self.assertEqual(img.size, (r - l, b - t))
        wrong = []
        for y in range(img.height):
            for x in range(img.width):
                want = PICTURE.getpixel((l + x, t + y))
                got = img.getpixel((x, y))
                if want == BACKGROUND and got[3] != 0 or \
                        want != BACKGROUND and got != want + (255,):
                    wrong.append((x, y, got, want))
        self.assertEqual(wrong[:5], [], "%d pixels wrong (x, y, file, picture): only the "
                         "background should be transparent" % len(wrong))

    def test_transparent_save_clears_the_background(self):
        d = self.desk
        d.tick_setting("save_transparent")
        d.capture()
        rect = self.detect()
        self.save(rect, "detected.png")
        self.assert_background_transparent(self.saved("detected.png"), rect)

    # A handle release keeps the background colour the detection sampled: the pixel at the
    # object's own corner would make the object, not its background, transparent.
    def test_transparent_save_after_widening_with_the_handle(self):
        d = self.desk
        d.tick_setting("save_transparent")
        d.capture()
        rect = self.detect(HANDLE_MOVE)
        self.save(rect, "widened.png")
        self.assert_background_transparent(self.saved("widened.png"), rect)


    def clipboard_picture(self):
        """The clipboard's image/png, decoded; None while there is none."""
        import io
        import subprocess

        def read():
            r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                               env=self.desk.env(), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=10)
            if r.returncode != 0 or not r.stdout.startswith(b"\x89PNG"):
                return None
            img = Image.open(io.BytesIO(r.stdout))
            img.load()
            return img

        return xenv.poll(read, lambda v: v is not None, timeout=10)

    # Ctrl+C puts on the clipboard, as a picture, exactly what Save Object would write; the
    # button stays, and saving then writes the same pixels.
    def test_ctrl_c_copies_the_cut_out(self):
        d = self.desk
        d.capture()
        rect = self.detect(HANDLE_MOVE)
        d.key("ctrl+c")
        img = self.clipboard_picture()
        self.assertIsNotNone(img, "no image/png on the clipboard after Ctrl+C")
        l, t, r, b = rect
        self.assertEqual(img.size, (r - l, b - t))
        self.assertEqual(img.convert("RGBA").getchannel("A").getextrema(), (255, 255))
        self.assertEqual(xenv.diff_points(img.convert("RGB"), PICTURE.crop(rect)), [],
                         "(x, y, clipboard, picture)")
        self.save(rect, "after-copy.png")
        self.assertEqual(xenv.diff_points(self.saved("after-copy.png"), img.convert("RGB")), [])

    def test_ctrl_c_with_a_transparent_background(self):
        d = self.desk
        d.tick_setting("save_transparent")
        d.capture()
        rect = self.detect()
        d.key("ctrl+c")
        img = self.clipboard_picture()
        self.assertIsNotNone(img, "no image/png on the clipboard after Ctrl+C")
        self.assert_background_transparent(img.convert("RGBA"), rect)

    # The handle, the button and the size panel of an object in the corner stay on the
    # screen; the handle shown away from its corner moves the corner by the pointer's travel.
    def test_object_in_the_corner_adjusted_and_saved(self):
        d = self.desk
        d.set_background(CORNER_PICTURE)
        d.capture()
        d.click_button("detect")
        d.set_clipboard("-")
        d.drag(CORNER_X - 25, CORNER_Y - 25, xenv.SCREEN_W - 1, xenv.SCREEN_H - 1)
        text = "width: 220px;\r\nheight: 150px;\r\n"
        self.assertEqual(d.wait_clipboard(text), text, "the object was not detected")
        # Its corner is the screen's; the handle stands just inside it.
        hx, hy = xenv.SCREEN_W - 10, xenv.SCREEN_H - 10
        shot = d.wait_screen(lambda s: s.getpixel((hx, hy)) == (0, 0, 255))
        self.assertEqual(shot.getpixel((hx, hy)), (0, 0, 255),
                         "no handle inside the screen's bottom-right corner")
        move = (-40, -25)
        d.drag(hx, hy, hx + move[0], hy + move[1])
        rect = (CORNER_X, CORNER_Y, xenv.SCREEN_W + move[0], xenv.SCREEN_H + move[1])
        # No room under the object: "Save Object 1" (100x25) stands 30 above it, right-aligned
        # 10 left of its right edge as usual.
        right = rect[2]
        bx, by = right - 110 + 50, CORNER_Y - 30 - 25 + 12
        shot = d.screenshot()
        self.assertNotEqual(shot.getpixel((bx, by)), CORNER_PICTURE.getpixel((bx, by)),
                            "no button above the object")
        d.click(bx, by)
        self.type_path_in_dialog("corner.png")
        self.assert_opaque_cutout(self.saved("corner.png"), rect, CORNER_PICTURE)


if __name__ == "__main__":
    unittest.main()
