"""The screen read through MIT-SHM and through plain GetImage gives the desktop pixel for
pixel (opaque, rows in place), also after the screen changes size and when the server
refuses the shared segment; and a capture taken from the overlay waits for the windows it
uncovers to repaint.

The reads are made by x11_capture_probe (tests/e2e/tools), which runs the program's X11
reader and writes the raster out; TESSARON_CAPTURE_PROBE names it (ctest sets it)."""

import json
import os
import subprocess
import sys
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402
from xenv import SCREEN_H, SCREEN_W, STRIP_H  # noqa: E402


def gradient_picture():
    """Every 256x256 tile has red = x, green = y and its own blue: a row or column read
    from the wrong place, or channels swapped, cannot match."""
    img = Image.new("RGB", (SCREEN_W, SCREEN_H))
    red = Image.linear_gradient("L").rotate(90, expand=True).transpose(Image.FLIP_LEFT_RIGHT)
    green = Image.linear_gradient("L")
    for ty in range(0, SCREEN_H, 256):
        for tx in range(0, SCREEN_W, 256):
            blue = Image.new("L", (256, 256), (17 * (tx // 256) + 83 * (ty // 256)) % 256)
            img.paste(Image.merge("RGB", (red, green, blue)), (tx, ty))
    return img


PICTURE = gradient_picture()


def probe_binary():
    """The reader under test; its absence is a failure, not a reason to test less."""
    path = os.environ.get("TESSARON_CAPTURE_PROBE")
    if not path or not os.access(path, os.X_OK):
        raise AssertionError("TESSARON_CAPTURE_PROBE must name the built x11_capture_probe "
                             "(the end-to-end tests' build makes it); got %r" % path)
    return path


class ProbeCase(unittest.TestCase):
    def start_desk(self, background, check_box=None):
        self.probe = probe_binary()
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.desk.set_background(background, check_box=check_box)

    def read(self, args=(), env=None, sizes=(), prefix=(), before=None):
        """Runs the probe: it reads once, then once more after each size in `sizes` is on
        the screen (before(size) puts it there). Returns its reports, each with the picture
        it read."""
        out = self.desk.folder("probe-%d" % time.monotonic_ns())
        e = self.desk.env()
        e.update(env or {})
        reports = []
        with subprocess.Popen(list(prefix) + [self.probe, "--out", out,
                                              "--grabs", str(1 + len(sizes))] + list(args),
                              env=e, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as proc:
            try:
                for k in range(1 + len(sizes)):
                    line = proc.stdout.readline()
                    if not line:
                        break
                    reports.append(json.loads(line))
                    if k < len(sizes):
                        if before:
                            before(sizes[k])
                        proc.stdin.write(b"%dx%d\n" % sizes[k])
                        proc.stdin.flush()
                proc.stdin.close()
                err = proc.stderr.read().decode(errors="replace")
                status = proc.wait(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
        self.assertEqual(status, 0, err)
        self.assertEqual(len(reports), 1 + len(sizes), err)
        for rep in reports:
            with open(rep["file"], "rb") as f:
                rep["image"] = Image.frombytes("RGBA", (rep["width"], rep["height"]), f.read(),
                                               "raw", "BGRA")
        return reports


class ReadPaths(ProbeCase):
    def setUp(self):
        self.start_desk(PICTURE, check_box=(0, 0, SCREEN_W, SCREEN_H))

    def assert_desktop(self, rep, size, why):
        self.assertEqual((rep["width"], rep["height"]), size, why)
        img = rep["image"]
        self.assertEqual(img.getchannel("A").getextrema(), (255, 255), why + ": not opaque")
        want = PICTURE.crop((0, 0) + size)
        self.assertEqual(xenv.diff_points(img.convert("RGB"), want), [],
                         why + " (x, y, read, desktop)")

    def test_shared_and_plain_reads_give_the_desktop(self):
        shared = self.read(sizes=[(SCREEN_W, SCREEN_H)])
        plain = self.read(env={"TESSARON_X11_NO_SHM": "1"})
        self.assertTrue(shared[0]["shared_memory"], "the server offers MIT-SHM: use it")
        self.assertFalse(plain[0]["shared_memory"], "TESSARON_X11_NO_SHM=1 reads plainly")
        for rep, why in ((shared[0], "shared memory"), (shared[1], "shared memory, again"),
                         (plain[0], "plain GetImage")):
            self.assert_desktop(rep, (SCREEN_W, SCREEN_H), why)
        self.assertEqual(shared[0]["image"].tobytes(), plain[0]["image"].tobytes())
        # The second read of the same size reuses the raster and the segment.
        self.assertEqual(shared[1]["raster"], shared[0]["raster"])
        self.assertEqual(shared[1]["segment"], shared[0]["segment"])

    def test_screen_size_changes_between_reads(self):
        d = self.desk
        # A smaller mode for Xvfb's output; the root background stays anchored top-left.
        out = d.x("xrandr").decode().splitlines()[1].split()[0]
        d.x("xrandr", "--newmode", "tess1280", "74.25", "1280", "1390", "1430", "1650",
            "720", "725", "730", "750")
        d.x("xrandr", "--addmode", out, "tess1280")
        modes = {(1280, 720): "tess1280", (SCREEN_W, SCREEN_H): "%dx%d" % (SCREEN_W, SCREEN_H)}

        def switch(size):
            d.x("xrandr", "--output", out, "--mode", modes[size])

        # Small first: a segment kept from a smaller screen is too short for the larger one.
        switch((1280, 720))
        reps = self.read(sizes=[(SCREEN_W, SCREEN_H), (1280, 720)], before=switch)
        self.assertEqual([r["shared_memory"] for r in reps], [True] * 3)
        self.assert_desktop(reps[0], (1280, 720), "the smaller screen")
        self.assert_desktop(reps[1], (SCREEN_W, SCREEN_H), "after growing the screen")
        self.assert_desktop(reps[2], (1280, 720), "after shrinking it again")

    def test_refused_segment_falls_back_to_the_plain_read(self):
        # In an IPC namespace of its own the probe's segment is not the server's to attach.
        try:
            ok = subprocess.run(["unshare", "--ipc", "true"], stderr=subprocess.PIPE,
                                timeout=10).returncode == 0
        except OSError:
            ok = False
        if not ok:
            self.skipTest("cannot make an IPC namespace here (unshare --ipc needs root)")
        rep = self.read(prefix=["unshare", "--ipc"], sizes=[(SCREEN_W, SCREEN_H)])
        self.assertEqual([r["shared_memory"] for r in rep], [False, False],
                         "the refusal is noticed and remembered")
        self.assert_desktop(rep[0], (SCREEN_W, SCREEN_H), "after the refusal")
        self.assert_desktop(rep[1], (SCREEN_W, SCREEN_H), "the next read")


class UncoveredWindows(ProbeCase):
    def setUp(self):
        self.start_desk(xenv.picture((70, 110, 90)))

    def show_message(self):
        """Starts a client that draws its text itself on Expose; returns its process, its
        box on the screen and what the screen shows there."""
        d = self.desk
        proc = d._spawn("xmessage", ["xmessage", "-geometry", "+400+300", "-buttons", "",
                                     "Uncovered windows repaint before the read. " * 3],
                        env=d.env())
        wid = d.window("xmessage", timeout=20)
        self.assertIsNotNone(wid, "xmessage did not appear: " + d.log("xmessage"))
        left, top, w, h, _ = d.geometry(wid)
        box = (left, top, left + w, top + h)
        shown = d.wait_screen(lambda s: True).crop(box)
        self.assertGreater(len(shown.getcolors(1 << 16)), 1, "xmessage shows no text")
        return proc, box, shown

    def test_read_waits_for_a_window_that_repaints_slowly(self):
        # A window of the probe's that redraws itself over 15 paints 3 ms apart, under the
        # window the probe takes off the screen before reading (hidden, or kept mapped and
        # concealed by the reader): a read that does not wait for the repaints to stop gets
        # it half drawn.
        d = self.desk
        box = (500, 400, 900, 650)
        d._spawn("slow-window", [self.probe, "--slow-window", "%d,%d,%d,%d" % (
            box[0], box[1], box[2] - box[0], box[3] - box[1])], env=d.env())
        corner = (box[2] - 10, box[3] - 10)  # in the last stripe
        want = d.wait_screen(lambda s: s.getpixel(corner) == (30, 170, 110))
        self.assertEqual(want.getpixel(corner), (30, 170, 110),
                         "the slow window did not appear: " + d.log("slow-window"))
        want = want.crop(box)
        for way in ("--cover", "--conceal"):
            with self.subTest(way):
                reads = self.read(args=[way], sizes=[(SCREEN_W, SCREEN_H)])
                first, second = reads
                self.assertEqual(first["concealed"], way == "--conceal")
                self.assertTrue(first["waited_for_repaints"],
                                "the slow window was under the cover")
                self.assertEqual(
                    xenv.diff_points(first["image"].convert("RGB").crop(box), want), [],
                    "the read should show the window repainted (x, y, read, window)")
                # The cover is hidden at the next read, but it uncovered the window before
                # the last one (a concealed cover was back on the screen in between, and
                # the probe checked it): hidden, it uncovered nothing since, and the read
                # does not wait.
                if way == "--cover":
                    self.assertFalse(second["waited_for_repaints"], "nothing was uncovered since")
                self.assertEqual(
                    xenv.diff_points(second["image"].convert("RGB").crop(box), want), [])

    def test_capture_from_the_overlay_shows_a_window_it_covered(self):
        d = self.desk
        timing = os.path.join(d.tmp, "timing.log")
        d.start_app(extra_env={"TESSARON_TIMING": timing})
        d.capture()
        main = d.window("FormMain")  # the overlay

        # A message put under the overlay after the first capture: the frozen picture does
        # not have it, and it has nothing to show until the overlay is gone and it has
        # repainted.
        _, box, want = self.show_message()
        d.x("xdotool", "windowactivate", "--sync", str(main))
        covered = d.wait_screen(lambda s: s.crop(box) != want)
        self.assertNotEqual(covered.crop(box), want, "the overlay should cover the message")

        d.click_button("capture", origin=(0, 0))

        def painted_after_second_click():
            # The program's timing marks tell when the new capture is on the screen.
            with open(timing) as f:
                events = [line.split()[2] for line in f if line.startswith("tessaron-timing")]
            clicks = [i for i, e in enumerate(events) if e == "capture-click"]
            after = events[clicks[1]:] if len(clicks) >= 2 else []
            return "paint" in after and "flushed" in after[after.index("paint"):]

        self.assertTrue(xenv.poll(painted_after_second_click, timeout=15),
                        "the second capture was not painted")
        shot = d.wait_overlay()
        self.assertEqual(xenv.diff_points(shot.crop(box), want), [],
                         "the capture from the overlay should show the message, repainted "
                         "(x, y, overlay, message)")

if __name__ == "__main__":
    unittest.main()
