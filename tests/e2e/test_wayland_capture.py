"""The Wayland reader (wlr-screencopy) gives the screen pixel for pixel as grim does, at
output scale 1 and 2: every device pixel, opaque, rows in place, channels in order.

The read is made by wl_capture_probe (bench/), which runs the program's Wayland reader and
writes the raster out; TESSARON_WL_CAPTURE_PROBE names it, or it is looked for in the build
tree that holds TESSARON_BIN."""

import os
import shutil
import subprocess
import sys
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
    path = os.environ.get("TESSARON_WL_CAPTURE_PROBE")
    if not path and os.environ.get("TESSARON_BIN"):
        build = os.path.dirname(os.path.dirname(os.path.dirname(os.environ["TESSARON_BIN"])))
        path = os.path.join(build, "bench", "wl_capture_probe")
    return path if path and os.access(path, os.X_OK) else None


class WaylandCapture(unittest.TestCase):
    def test_probe_equals_grim(self):
        probe = probe_binary()
        if not probe:
            self.skipTest("wl_capture_probe is not built (a build with the benchmarks and "
                          "Wayland builds it; or set TESSARON_WL_CAPTURE_PROBE)")
        for scale in (1, 2):
            with self.subTest(scale=scale):
                desk = wlenv.Desktop(1920, 1080, scale)
                self.addCleanup(desk.close)
                w, h = 1920 * scale, 1080 * scale
                picture = gradient_picture(w, h)
                desk.start(wallpaper=picture)
                grim = desk.wait_for_wallpaper(picture.getpixel((0, 0)))
                self.assertEqual(grim.size, (w, h))
                # The wallpaper is on the screen as it is, so a match below means something.
                self.assertEqual(grim.getpixel((w - 1, h - 1)), picture.getpixel((w - 1, h - 1)))

                # The desktop's user may not reach the build tree; a copy in its folder.
                exe = os.path.join(desk.work, "wl_capture_probe")
                shutil.copy(probe, exe)
                os.chmod(exe, 0o755)
                out = os.path.join(desk.work, "probe.bgra")
                r = desk.run([exe, "--out", out], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
                with open(out, "rb") as f:
                    raw = f.read()
                self.assertEqual(len(raw), w * h * 4, "probe size, expected %dx%d" % (w, h))
                got = Image.frombytes("RGBA", (w, h), raw, "raw", "BGRA")
                self.assertEqual(got.getextrema()[3], (255, 255), "alpha not opaque")
                after = desk.grim()
                self.assertEqual(after.tobytes(), grim.tobytes(), "the screen changed")
                diff = ImageChops.difference(got.convert("RGB"), grim).getbbox()
                self.assertIsNone(diff, "the probe differs from grim within %s" % (diff,))
                desk.close()


if __name__ == "__main__":
    unittest.main()
