"""The capture command (tessaron --capture) on sway with two outputs: sway cannot be asked
where the pointer is, so the command freezes the output sway puts a new surface on, the
focused one. The overlay then covers exactly that output, Measure is exact in its device
pixels at its own scale, Stop docks the strip on the primary again, and a change of that
output while it is frozen ends the capture, after which a capture from the strip shows the
primary as it is.

Two headless outputs side by side, 1920x1080 logical pixels each, one at scale 2."""

import os
import subprocess
import sys
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wlenv  # noqa: E402
from harness import STRIP_H, TOOLBAR_RED  # noqa: E402  (logical pixels)
from test_wayland_tools import STRIP_RED, button_centre, measure_text  # noqa: E402

PRIMARY_BACKGROUND = (200, 220, 240)
OTHER_BACKGROUND = (230, 240, 200)
# (x, y, w, h, colour) in each output's device pixels, odd on purpose: at scale 2 they are
# no whole logical pixels.
PRIMARY_BLOCK = (501, 301, 141, 71, (90, 10, 10))
OTHER_BLOCK = (301, 203, 121, 81, (20, 40, 60))
OTHER_PATCH = (318, 214, 31, 19, (250, 180, 30))  # inside the block
# (what the row shows, the primary's scale, the other output's)
LAYOUTS = [("the other output at scale 2", 1, 2), ("the primary at scale 2", 2, 1)]
LOGICAL = (1920, 1080)


def picture(scale, background, *boxes):
    img = Image.new("RGB", (LOGICAL[0] * scale, LOGICAL[1] * scale), background)
    for x, y, w, h, c in boxes:
        img.paste(c, (x, y, x + w, y + h))
    return img


class WaylandAnyOutput(unittest.TestCase):
    def setUp(self):
        self.binary = os.environ.get("TESSARON_BIN")
        if not self.binary:
            raise AssertionError("TESSARON_BIN must name the built program")

    def test_capture_command_on_the_focused_output(self):
        for name, primary_scale, other_scale in LAYOUTS:
            with self.subTest(name):
                self.run_layout(primary_scale, other_scale)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def overlay_on(self, d, name, scale, expected):
        """Waits for the overlay over the whole of output `name`: its toolbar from the left
        edge to the right, `expected` under it pixel for pixel."""
        width, height = LOGICAL[0] * scale, LOGICAL[1] * scale

        box = (0, (STRIP_H + 10) * scale, width, height)

        def up(g):
            return g.getpixel((2, 2)) == TOOLBAR_RED and \
                g.getpixel((width - 3, 30 * scale)) == TOOLBAR_RED and \
                g.crop(box).tobytes() == expected.crop(box).tobytes()
        # (Until the compositor says which output the new surface is on, Qt may draw a
        # frame at the scale of the one it was on before.)
        shot = d.wait_output(name, up)
        self.assertEqual(shot.getpixel((2, 2)), TOOLBAR_RED,
                         "no overlay over %s; program output:\n%s" % (name, self.output()))
        self.assertEqual(shot.size, (width, height))
        diff = ImageChops.difference(shot.crop(box), expected.crop(box)).getbbox()
        self.assertIsNone(diff, "the overlay on %s differs from its picture within %r"
                          % (name, diff))

    def strip_on_primary(self, d, scale):
        """Waits until the strip is docked on the primary and no overlay is anywhere."""
        x, _ = button_centre(scale, "capture", False)
        probe = (x - 50 * scale, 2 * scale)

        def docked(g):
            return g.getpixel(probe) == STRIP_RED and g.getpixel((2, 2)) != TOOLBAR_RED
        shot = d.wait_output("HEADLESS-1", docked)
        self.assertTrue(docked(shot), "no strip on the primary; program output:\n" +
                        self.output())
        for name in d.output_names():
            self.assertNotEqual(d.grim(name).getpixel((2, 2)), TOOLBAR_RED,
                                "an overlay stayed on " + name)

    def measure(self, d, output, scale, block):
        """Measure on the overlay over `output`, clicked inside `block`: its size exact."""
        d.point_on(output)
        d.click(*button_centre(scale, "measure", True))
        d.set_clipboard("-")
        x, y, w, h, _ = block
        d.click(x + 7, y + 9)
        self.assertEqual(d.wait_clipboard(measure_text(w, h)), measure_text(w, h))

    def command(self, d, output):
        """The capture command with `output` focused."""
        d.run(["swaymsg", "focus", "output", output], check=True, stdout=subprocess.DEVNULL)
        r = d.run([self.exe, "--capture"], env=self.env, stdout=subprocess.PIPE,
                  stderr=subprocess.STDOUT)
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))

    def run_layout(self, primary_scale, other_scale):
        primary = picture(primary_scale, PRIMARY_BACKGROUND, PRIMARY_BLOCK)
        other_picture = picture(other_scale, OTHER_BACKGROUND, OTHER_BLOCK, OTHER_PATCH)
        d = wlenv.Desktop(LOGICAL[0], LOGICAL[1], primary_scale)
        self.addCleanup(d.close)
        other = d.add_output(LOGICAL[0], LOGICAL[1], other_scale, (LOGICAL[0], 0),
                             wallpaper=other_picture)
        d.start(wallpaper=primary)
        for name, pic in (("HEADLESS-1", primary), (other, other_picture)):
            d.wait_output(name, lambda g, p=pic: g.tobytes() == p.tobytes())
        d.start_input()
        self.exe = d.copy_program(self.binary)
        self.env = {"QT_QPA_PLATFORM": "wayland", "XDG_CURRENT_DESKTOP": "sway"}
        self.log_path = os.path.join(d.root, "app.log")
        with open(self.log_path, "wb") as log:
            app = d.spawn([self.exe], env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.strip_on_primary(d, primary_scale)

        # The command with the other output focused: the overlay there, the primary bare.
        self.command(d, other)
        self.overlay_on(d, other, other_scale, other_picture)
        self.assertNotEqual(d.grim("HEADLESS-1").getpixel((2, 2)), TOOLBAR_RED)
        self.measure(d, other, other_scale, OTHER_BLOCK)
        d.click(*button_centre(other_scale, "stop", True))
        self.strip_on_primary(d, primary_scale)

        # The output changes while it is frozen (a new scale at the same mode: sway 1.7's
        # headless outputs cannot be disabled): the capture ends, the strip comes back on
        # the primary, and a capture from there is of the primary as it is.
        self.command(d, other)
        self.overlay_on(d, other, other_scale, other_picture)
        d.set_output("scale", 3 - other_scale, output=other)
        self.strip_on_primary(d, primary_scale)
        self.assertIsNone(app.poll(), "the program ended; its output:\n" + self.output())
        d.point_on("HEADLESS-1")
        d.click(*button_centre(primary_scale, "capture", False))
        self.overlay_on(d, "HEADLESS-1", primary_scale, primary)
        self.measure(d, "HEADLESS-1", primary_scale, PRIMARY_BLOCK)
        d.close()


if __name__ == "__main__":
    unittest.main()
