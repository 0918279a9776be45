"""One program per user and display: a second start hands over to the running one (which
comes forward) and exits; `--capture` captures in the running program, or starts one that
captures; a program killed outright leaves nothing that stops the next start."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402
from xenv import SCREEN_H, SCREEN_W, STRIP_H, STRIP_LEFT, STRIP_W  # noqa: E402

STRIP = (STRIP_LEFT, 0, STRIP_W, STRIP_H)
DOCKED = (0, STRIP_H, SCREEN_W, SCREEN_H - STRIP_H)
RESERVATION = "Tessaron strip reservation"


class OneInstance(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.desk.set_background(xenv.picture((40, 90, 140)))

    def run_again(self, *args):
        return self.desk.run_again(*args)

    def windows(self, title):
        return self.desk.x("xdotool", "search", "--onlyvisible", "--name",
                           "^%s$" % title, check=False).split()

    def assert_one_strip(self):
        d = self.desk
        self.assertEqual(d.wait_main_geometry(STRIP), STRIP)
        self.assertEqual(d.wait_workarea(DOCKED), DOCKED)
        time.sleep(0.5)  # a second strip would be mapped by now
        self.assertEqual(len(self.windows("FormMain")), 1, "more than one strip")
        self.assertEqual(len(self.windows(RESERVATION)), 1, "more than one reservation")

    def test_a_second_start_hands_over_and_the_first_comes_forward(self):
        d = self.desk
        d.start_app()
        self.assert_one_strip()
        status, out = self.run_again()
        self.assertEqual((status, out), (0, ""))
        self.assert_one_strip()

        # Minimised, a second start brings it back: docked, at the left edge.
        d.click_button("minimize")
        self.assertEqual(d.wait_workarea((0, 0, SCREEN_W, SCREEN_H)), (0, 0, SCREEN_W, SCREEN_H))
        self.assertIsNotNone(d.minimised_main())
        self.assertEqual(self.run_again(), (0, ""))
        restored = (0, 0, STRIP_W, STRIP_H)
        self.assertEqual(d.wait_main_geometry(restored), restored)
        self.assertEqual(d.wait_workarea(DOCKED), DOCKED)
        self.assertIsNone(d.wait_app_exit(timeout=0.1), "the first program should still run")

    def test_capture_from_outside(self):
        d = self.desk
        d.start_app()
        self.assert_one_strip()
        self.assertEqual(self.run_again("--capture"), (0, ""))
        d.wait_overlay()
        # The overlay is a capture like any other: Stop brings the strip back.
        d.click_button("stop", origin=(0, 0))
        self.assert_one_strip()

    def test_capture_with_nothing_running_starts_and_captures(self):
        d = self.desk
        d.start_app(args=["--capture"])
        d.wait_overlay()
        d.click_button("stop", origin=(0, 0))
        self.assert_one_strip()

    def test_a_killed_program_does_not_stop_the_next_start(self):
        d = self.desk
        d.start_app()
        self.assert_one_strip()
        d.app.send_signal(signal.SIGKILL)
        d.app.wait(timeout=10)
        self.assertIsNone(xenv.poll(d.main_geometry, lambda g: g is None, timeout=5))
        d.start_app()
        self.assert_one_strip()
        # ... and the new program is the one a later start hands over to.
        self.assertEqual(self.run_again("--capture"), (0, ""))
        d.wait_overlay()

    def test_capture_after_a_killed_program_starts_one_that_captures(self):
        # The killed program's socket is left behind: the command finds nobody answering
        # there and becomes the program itself, which captures.
        d = self.desk
        d.start_app()
        self.assert_one_strip()
        d.app.send_signal(signal.SIGKILL)
        d.app.wait(timeout=10)
        self.assertIsNone(xenv.poll(d.main_geometry, lambda g: g is None, timeout=5))
        sockets = [f for f in os.listdir(d.folder("runtime", mode=0o700))
                   if f.endswith(".socket")]
        self.assertEqual(len(sockets), 1, "the killed program left no socket to test with")
        d.start_app(args=["--capture"])
        d.wait_overlay()
        d.click_button("stop", origin=(0, 0))
        self.assert_one_strip()


if __name__ == "__main__":
    unittest.main()
