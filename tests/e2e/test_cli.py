"""The command line: --help and --version answer without a display (and without trying to
reach one); anything else on the command line is refused before the display is looked
for; without a display a build-tree program names the walkthrough and, on a terminal,
offers to start it."""

import os
import pty
import re
import select
import subprocess
import tempfile
import time
import unittest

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
                    for option in ("--help", "--version", "--capture"):
                        self.assertIn(option, out)
                    # Qt's own options (-platform, --help-all) are not ours to offer.
                    self.assertNotIn("help-all", out)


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
