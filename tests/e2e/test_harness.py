"""The harness itself: a test stopped from outside (ctest's timeout sends SIGTERM) takes its
desktop down with it, on X11 and on sway, so that no server, compositor or program of a
test outlives it; and a window manager is ended while its X server is still up."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# A test process that makes a desktop, says where its runtime folder is, and waits to be
# stopped. Each desktop gives every process it starts XDG_RUNTIME_DIR=<its own folder>.
CHILD = r'''
import sys, time
sys.path.insert(0, %(here)r)
from PIL import Image
%(make)s
print(d.runtime_dir(), flush=True)
time.sleep(600)
'''
DESKTOPS = {
    "xenv": """
import xenv
d = xenv.Desktop()
d.start()
d.runtime_dir = lambda: d.folder("runtime")
""",
    "wlenv": """
import wlenv, unittest
d = wlenv.Desktop(640, 480)
try:
    d.start(wallpaper=Image.new("RGB", (640, 480), (1, 2, 3)))
except unittest.SkipTest as e:
    print("skip " + str(e), flush=True)
    time.sleep(600)
d.wait_for_wallpaper((1, 2, 3))
d.runtime_dir = lambda: d.runtime
""",
}


def processes_of(runtime):
    """(pid, name) of every process whose environment names this runtime folder."""
    mark = ("XDG_RUNTIME_DIR=" + runtime).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if mark not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/comm" % pid) as f:
                found.append((int(pid), f.read().strip()))
        except OSError:
            continue
    return found


class StoppedFromOutside(unittest.TestCase):
    def test_sigterm_takes_the_desktop_down(self):
        for name, make in DESKTOPS.items():
            with self.subTest(desktop=name):
                child = subprocess.Popen(
                    ["/usr/bin/python3", "-c", CHILD % {"here": HERE, "make": make}],
                    stdout=subprocess.PIPE, text=True)
                try:
                    runtime = child.stdout.readline().strip()
                    if runtime.startswith("skip "):
                        self.skipTest(runtime)
                    self.assertTrue(runtime and os.path.isdir(runtime), runtime)
                    running = processes_of(runtime)
                    self.assertTrue(running, "the desktop started nothing")
                    child.send_signal(signal.SIGTERM)
                    self.assertEqual(child.wait(30), 128 + signal.SIGTERM)
                finally:
                    if child.poll() is None:
                        child.kill()
                        child.wait()
                    child.stdout.close()
                # Stopped by their ids, and waited for, before the test process ended.
                self.assertEqual(processes_of(runtime), [], "left behind of %r" % running)
                self.assertFalse(os.path.exists(runtime), "its folder is left behind")


class WindowManagerEndedFirst(unittest.TestCase):
    """A kwin_x11 whose X server went first crashed now and then on its way out, and its
    crash handler started it again a second later with --replace on the same display
    number, by then another test's, whose window manager and compositor it took over."""

    def test_nothing_of_the_desktop_outlives_close(self):
        if not shutil.which("kwin_x11"):
            self.skipTest("kwin_x11 is not installed")
        sys.path.insert(0, HERE)
        import xenv
        d = xenv.Desktop(wm="kwin_x11")
        self.addCleanup(d.close)
        d.start()
        runtime = d.folder("runtime")
        self.assertIn("kwin_x11", [name for _, name in processes_of(runtime)])
        said = []
        rmtree = shutil.rmtree

        def keep_log(path, **kw):  # what the window manager said, before close() removes it
            said.append(d.log("wm"))
            rmtree(path, **kw)

        shutil.rmtree = keep_log
        try:
            d.close()
        finally:
            shutil.rmtree = rmtree
        self.assertEqual(processes_of(runtime), [], "still running the moment close() returned")
        self.assertNotIn("X11 connection broke", "".join(said),
                         "the window manager ended by losing its X server")


if __name__ == "__main__":
    unittest.main()
