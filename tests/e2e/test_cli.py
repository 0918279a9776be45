"""The command line: --help, --version and --describe-layout answer without a display (and
without trying to reach one); anything else on the command line is refused before the
display is looked for; without a display a build-tree program names the walkthrough and, on
a terminal, offers to start it."""

import json
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import xenv  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(\s*Tessaron\s+VERSION\s+([\d.]+)", f.read()).group(1)


def binary():
    path = os.environ.get("TESSARON_BIN")
    if not path or not os.access(path, os.X_OK):
        raise AssertionError("TESSARON_BIN must name the built tessaron binary (got %r)" % path)
    return path


# Where a display could come from: none at all, or an X display nobody serves (a program
# that connects there before answering fails or hangs).
DISPLAYS = {"none": {}, "dead X display": {"DISPLAY": ":9871"}}


def environment(extra, runtime):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_RUNTIME_DIR"] = runtime
    env.update(extra)
    return env


def run(args, extra=None):
    with tempfile.TemporaryDirectory() as runtime:
        r = subprocess.run([binary()] + args, env=environment(extra or {}, runtime),
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60, cwd=runtime)
    return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")


class Answers(unittest.TestCase):
    def test_version(self):
        for name, extra in DISPLAYS.items():
            for flag in ("--version", "-v"):
                with self.subTest(display=name, flag=flag):
                    status, out, err = run([flag], extra)
                    self.assertEqual((status, out, err),
                                     (0, "tessaron %s\n" % project_version(), ""))

    def test_help(self):
        for name, extra in DISPLAYS.items():
            for flag in ("--help", "-h"):
                with self.subTest(display=name, flag=flag):
                    status, out, err = run([flag], extra)
                    self.assertEqual((status, err), (0, ""), out)
                    self.assertTrue(out.startswith("Usage: "), out)
                    for option in ("--help", "--version", "--capture", "--describe-layout",
                                   "--describe-desktop"):
                        self.assertIn(option, out)
                    # Qt's own options (-platform, --help-all) are not ours to offer.
                    self.assertNotIn("help-all", out)
                    for desktop in ("X11", "Wayland", "Windows"):
                        self.assertIn(desktop, out)


class DescribeLayout(unittest.TestCase):
    """--describe-layout: where the toolbar's controls and the Setting window's check boxes
    are, read from the widgets, for the tests to click them by."""

    # The buttons whose Alt letter the README's table gives, as the toolbar names them.
    MNEMONICS = {"BtnCapture": "&Capture Screen", "BtnMeasure": "&Measure",
                 "BtnDetectObject": "&Detect Object", "BtnMultiObject": "Multi &Object",
                 "BitBtn1": "&Stop"}

    def describe(self, extra=None):
        status, out, err = run(["--describe-layout"], extra)
        self.assertEqual((status, err), (0, ""), out)
        return json.loads(out)

    def test_answers_without_a_display(self):
        for name, extra in DISPLAYS.items():
            with self.subTest(display=name):
                layout = harness.Layout(self.describe(extra))  # names every control used
                for name, text in self.MNEMONICS.items():
                    self.assertEqual(layout.texts[name], text)

    def test_says_nothing_without_a_runtime_folder(self):
        # A root shell, su: no XDG_RUNTIME_DIR. Qt looks for its runtime folder as it starts
        # and printed a warning each time; the program names the folder Qt falls back to
        # (under TMPDIR, the user's own, 0700) before that.
        with tempfile.TemporaryDirectory() as tmp:
            env = environment({}, tmp)
            del env["XDG_RUNTIME_DIR"]
            env["TMPDIR"] = tmp
            r = subprocess.run([binary(), "--describe-layout"], env=env, cwd=tmp,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60)
            self.assertEqual((r.returncode, r.stderr.decode(errors="replace")), (0, ""))
            folders = [f for f in os.listdir(tmp) if f.startswith("runtime-")]
            self.assertEqual(len(folders), 1, folders)
            self.assertEqual(os.stat(os.path.join(tmp, folders[0])).st_mode & 0o7777, 0o700)

    def test_controls_lie_in_the_strip_side_by_side(self):
        controls = self.describe()["toolbar"]
        names = [c["name"] for c in controls]
        self.assertEqual(len(set(names)), len(names), names)
        for c in controls:
            with self.subTest(control=c["name"]):
                self.assertTrue(0 <= c["x"] and c["x"] + c["w"] <= harness.STRIP_W and
                                0 <= c["y"] and c["y"] + c["h"] <= harness.STRIP_H, c)
                self.assertGreater(c["w"] * c["h"], 0, c)
        for a, b in zip(controls, controls[1:]):  # left to right, none over the next
            self.assertLessEqual(a["x"] + a["w"], b["x"], (a, b))

    def test_setting_boxes_lie_in_the_window(self):
        setting = self.describe()["setting"]
        names = [c["name"] for c in setting["shortcut"]]
        self.assertEqual(names, ["KeyCapture", "BtnClearKey", "LabelKeyStatus"])
        for box in setting["boxes"] + setting["shortcut"]:
            with self.subTest(box=box["name"]):
                self.assertTrue(0 <= box["x"] and box["x"] + box["w"] <= setting["w"] and
                                0 <= box["y"] and box["y"] + box["h"] <= setting["h"], setting)

    def test_matches_the_strip_on_the_screen(self):
        # Each button where the description puts it: its face (not the strip's colour) two
        # pixels inside its left edge, the strip in the column just left of it (or, beside
        # the control with the keyboard focus, the black of the ring drawn around it).
        layout = harness.Layout(self.describe())
        desk = xenv.Desktop()
        self.addCleanup(desk.close)
        desk.start()
        desk.set_background(xenv.picture((200, 220, 240)))
        desk.start_app()
        left = xenv.STRIP_LEFT
        points = {}
        for name in harness.BUTTON_NAMES.values():
            x, y, w, h = layout.toolbar[name]
            points[name] = ((left + x - 1, y + h // 2), (left + x + 2, y + h // 2))
        strip = (harness.STRIP_PINK, (0, 0, 0))
        shot = desk.wait_screen(lambda s: all(
            s.getpixel(out) in strip and s.getpixel(inside) != harness.STRIP_PINK
            for out, inside in points.values()))
        for name, (out, inside) in points.items():
            with self.subTest(button=name):
                self.assertIn(shot.getpixel(out), strip, "left of it")
                self.assertNotEqual(shot.getpixel(inside), harness.STRIP_PINK, "its face")


class Refusals(unittest.TestCase):
    # (arguments, the word the message must name)
    CASES = [
        (["--bogus"], "bogus"),
        (["-x"], "x"),
        (["-platform"], "-platform"),
        (["--version=2"], "--version"),
        (["picture.png"], "picture.png"),
        (["--help", "--frobnicate"], "frobnicate"),
    ]

    def test_anything_else_is_an_error(self):
        for args, word in self.CASES:
            with self.subTest(args=args):
                status, out, err = run(args)
                # Above zero: an exit, not a signal (Qt's abort when there is no display).
                self.assertGreater(status, 0, err)
                self.assertEqual(out, "")
                self.assertIn("'%s'" % word, err)
                self.assertIn("--help", err)
                # Refused as a command line, not for the missing display.
                self.assertNotIn("display", err)


class QtOptions(unittest.TestCase):
    # Qt's standard options are QApplication's to take, in either spelling.
    def test_taken_beside_ours(self):
        for args in (["-style", "fusion", "--version"], ["-reverse", "--version"],
                     ["--style=fusion", "-v"], ["-stylesheet", "x.qss", "--version"]):
            with self.subTest(args=args):
                self.assertEqual(run(args), (0, "tessaron %s\n" % project_version(), ""))

    def test_a_platform_named_on_the_command_line_is_the_one_started(self):
        # No display in the environment: "-platform offscreen" needs none, so the program
        # runs (until it is stopped) instead of asking for a desktop.
        with tempfile.TemporaryDirectory() as runtime:
            p = subprocess.Popen([binary(), "-platform", "offscreen", "-style", "fusion"],
                                 env=environment({}, runtime), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=runtime)
            try:
                try:
                    out, err = p.communicate(timeout=5)
                    self.fail("exited %d: %r %r" % (p.returncode, out, err))
                except subprocess.TimeoutExpired:
                    pass
            finally:
                p.kill()
                p.communicate()


class NoDisplay(unittest.TestCase):
    def demo(self):
        return os.path.join(SOURCE, "scripts", "demo")

    def test_names_the_walkthrough(self):
        status, out, err = run([])
        self.assertGreater(status, 0, err)
        self.assertEqual(out, "")
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertIn("needs a desktop", lines[0])
        self.assertTrue(lines[0].endswith(" run " + self.demo()), lines[0])
        self.assertTrue(os.access(self.demo(), os.X_OK))

    def test_offers_it_on_a_terminal_and_takes_no_for_an_answer(self):
        with tempfile.TemporaryDirectory() as runtime:
            program, env = binary(), environment({}, runtime)
            pid, fd = pty.fork()
            if pid == 0:  # the child: the program on the terminal
                try:
                    os.execve(program, [program], env)
                finally:
                    os._exit(127)
            try:
                seen = self.read_until(fd, b"[y/N] ")
                self.assertIn(b"Run the walkthrough now?", seen)
                os.write(fd, b"n\n")
                self.read_until(fd, None)
            finally:
                _, status = os.waitpid(pid, 0)
                os.close(fd)
        self.assertTrue(os.WIFEXITED(status), status)
        self.assertEqual(os.WEXITSTATUS(status), 2)

    @staticmethod
    def read_until(fd, marker, timeout=30):
        """What the terminal shows until `marker` (None: until the program closes it)."""
        data = b""
        deadline = time.monotonic() + timeout
        while marker is None or marker not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the terminal showed only %r" % data)
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 1024)
            except OSError:  # EIO: the program has closed the terminal
                chunk = b""
            if not chunk:
                if marker is None:
                    break
                raise AssertionError("the program left the terminal after %r" % data)
            data += chunk
        return data


if __name__ == "__main__":
    unittest.main()
