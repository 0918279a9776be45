"""Both Wayland readers, wlr-screencopy and the screenshot portal, give the screen pixel
for pixel as grim does, at output scale 1 and 2 and on outputs turned a quarter, a half
and three quarters or mirrored: every device pixel, opaque, rows in place, channels in
order, the picture the right way up; the portal's file is gone afterwards. Where the portal
cannot be used, the reader says why.

The read is made by wl_capture_probe (tests/e2e/tools), which runs the reader the program
would choose (--source forces one) and writes the raster out; TESSARON_WL_CAPTURE_PROBE
names it (ctest sets it)."""

import json
import os
import shutil
import subprocess
import sys
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wlenv  # noqa: E402


def gradient_picture(w, h):
    """Every 256x256 tile has red = x, green = y and its own blue: a row or column read
    from the wrong place, flipped rows, or swapped channels cannot match."""
    img = Image.new("RGB", (w, h))
    red = Image.linear_gradient("L").rotate(90, expand=True).transpose(Image.FLIP_LEFT_RIGHT)
    green = Image.linear_gradient("L")
    for ty in range(0, h, 256):
        for tx in range(0, w, 256):
            blue = Image.new("L", (256, 256), (17 * (tx // 256) + 83 * (ty // 256)) % 256)
            img.paste(Image.merge("RGB", (red, green, blue)), (tx, ty))
    return img


def probe_binary():
    """The reader under test; its absence is a failure, not a reason to test less."""
    path = os.environ.get("TESSARON_WL_CAPTURE_PROBE")
    if not path or not os.access(path, os.X_OK):
        raise AssertionError("TESSARON_WL_CAPTURE_PROBE must name the built wl_capture_probe "
                             "(the end-to-end tests' build makes it); got %r" % path)
    return path


def copy_to(desk, path):
    """A copy in the desktop's folder: its user may not reach the build or source tree."""
    dest = os.path.join(desk.work, os.path.basename(path))
    shutil.copy(path, dest)
    os.chmod(dest, 0o755)
    return dest


class WaylandCapture(unittest.TestCase):
    def setUp(self):
        self.probe = probe_binary()

    def test_probe_equals_grim(self):
        for scale in (1, 2):
            desk = wlenv.Desktop(1920, 1080, scale)
            self.addCleanup(desk.close)
            w, h = 1920 * scale, 1080 * scale
            picture = gradient_picture(w, h)
            desk.start(wallpaper=picture)
            try:
                desk.start_session_bus(portal=True)
                no_portal = None
            except unittest.SkipTest as e:
                no_portal = str(e)
            grim = desk.wait_for_wallpaper(picture.getpixel((0, 0)))
            self.assertEqual(grim.size, (w, h))
            # The wallpaper is on the screen as it is, so a match below means something.
            self.assertEqual(grim.getpixel((w - 1, h - 1)), picture.getpixel((w - 1, h - 1)))
            exe = copy_to(desk, self.probe)
            # The output turned while the desktop runs: the compositor's buffer stays in
            # the monitor's own orientation, and the wallpaper is drawn anew for the turn.
            for transform in ("normal", "90", "180", "270", "flipped-90"):
                if transform != "normal":
                    grim = self.turn(desk, transform, (w, h), grim)
                self.check_sources(desk, exe, grim, no_portal, scale, transform)
            desk.close()

    def turn(self, desk, transform, size, before):
        """Turns the output; returns grim's picture once it has the turned screen's size and
        the wallpaper is drawn for it (the same picture twice in a row). Upright, a screen
        turned by a half looks as it did.

        Until swaybg has drawn for a new shape of the screen (portrait after landscape, or
        back), sway shows its last buffer, the one `before` shows: under load that lasted
        over two seconds here, several pictures in a row. So where the shape changes, the
        picture must also differ from `before` where the two overlap (the wallpaper filled
        into the other shape is scaled and cut, and differs there)."""
        desk.set_output("transform", transform)
        size = size[::-1] if transform in wlenv.Desktop.QUARTER_TURNS else size
        common = (0, 0, min(size[0], before.width), min(size[1], before.height))
        old = before.crop(common).tobytes() if size != before.size else None
        deadline = time.monotonic() + 10
        last = None
        while time.monotonic() < deadline:
            shot = desk.grim()
            if shot.size == size and last is not None and shot.tobytes() == last.tobytes() \
                    and (old is None or shot.crop(common).tobytes() != old):
                return shot
            last = shot
            time.sleep(0.1)
        raise AssertionError("the output did not turn to %s" % transform)

    def check_sources(self, desk, exe, grim, no_portal, scale, transform):
        w, h = grim.size
        for source in ("screencopy", "portal"):
            with self.subTest(scale=scale, transform=transform, source=source):
                if source == "portal" and no_portal:
                    self.skipTest(no_portal)
                out = os.path.join(desk.work, "probe-%s.bgra" % source)
                r = desk.run([exe, "--out", out, "--source", source],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace") +
                                 ("\nthe bus said:\n" + desk.bus_log_tail()
                                  if source == "portal" else ""))
                report = json.loads(r.stdout)
                self.assertEqual(report["source"], source)
                with open(out, "rb") as f:
                    raw = f.read()
                self.assertEqual((report["width"], report["height"]), (w, h))
                self.assertEqual(len(raw), w * h * 4, "probe size, expected %dx%d" % (w, h))
                got = Image.frombytes("RGBA", (w, h), raw, "raw", "BGRA")
                self.assertEqual(got.getextrema()[3], (255, 255), "alpha not opaque")
                after = desk.grim()
                self.assertEqual(after.tobytes(), grim.tobytes(), "the screen changed")
                diff = ImageChops.difference(got.convert("RGB"), grim).getbbox()
                self.assertIsNone(diff, "the probe differs from grim within %s" % (diff,))
                if source == "portal":
                    # The file holds the whole screen; the wlr portal puts it in /tmp.
                    self.assertTrue(report["uri"].startswith("file:///"), report["uri"])
                    self.assertFalse(os.path.lexists(report["uri"][len("file://"):]),
                                     "the portal's file is left behind")

    def test_portal_failures_are_said(self):
        """Each way the portal can fail ends the read with its own message; a file it gave
        that is no picture is deleted all the same."""
        desk = wlenv.Desktop(640, 480)
        self.addCleanup(desk.close)
        desk.start()
        exe = copy_to(desk, self.probe)
        fake = copy_to(desk, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "fake_portal.py"))
        junk = os.path.join(desk.work, "portal-answer.png")

        def probe_error():
            r = desk.run([exe, "--source", "portal"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
            self.assertEqual(r.returncode, 1, r.stdout)
            return r.stderr.decode(errors="replace")

        self.assertIn("no D-Bus session bus", probe_error())
        desk.start_session_bus(portal=False)
        self.assertIn("no screenshot portal runs on the session bus", probe_error())
        cases = [("no-screenshot", "offers no Screenshot interface"),
                 ("refuse", "refused to let Tessaron read the screen"),
                 ("fail", "screenshot portal failed to read the screen"),
                 ("file", "is not an image Tessaron can decode")]
        for mode, message in cases:
            with self.subTest(mode=mode):
                portal = desk.spawn(["/usr/bin/python3", fake, mode, junk],
                                    stdout=subprocess.PIPE)
                self.assertEqual(portal.stdout.readline().strip(), b"ready")
                try:
                    text = probe_error()
                    self.assertIn(message, text)
                    self.assertEqual(text.count("wl_capture_probe:"), 1, text)
                    self.assertFalse(os.path.lexists(junk), "the portal's file is left behind")
                finally:
                    portal.terminate()
                    portal.wait()
                    portal.stdout.close()


if __name__ == "__main__":
    unittest.main()
