"""The program's Wayland objects at their end, on sway: the dock made, docked and destroyed
twenty times on one connection, and the application ended after it, live through it. An
event of the compositor's for an object left on an event queue of ours that was already
destroyed killed the program now and then as it exited (E&XIT; SIGSEGV in Qt's reader
thread); wl_dock_cycle (tests/e2e/tools), named by TESSARON_WL_DOCK_CYCLE (ctest sets it),
brings such a fault out at once."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wlenv  # noqa: E402


class WaylandTeardown(unittest.TestCase):
    def test_dock_destroyed_while_the_connection_lives(self):
        tool = os.environ.get("TESSARON_WL_DOCK_CYCLE")
        if not tool or not os.access(tool, os.X_OK):
            raise AssertionError("TESSARON_WL_DOCK_CYCLE must name the built wl_dock_cycle "
                                 "(the end-to-end tests' build makes it); got %r" % tool)
        desk = wlenv.Desktop(1920, 1080, 1)
        self.addCleanup(desk.close)
        desk.start()
        exe = desk._copy_in(tool)
        r = desk.run([exe, "20"], env={"QT_QPA_PLATFORM": "wayland"}, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT)
        out = r.stdout.decode(errors="replace")
        self.assertEqual(r.returncode, 0, "wl_dock_cycle ended with %d:\n%s" % (r.returncode, out))
        self.assertEqual(out.splitlines()[-1:], ["ok"], out)


if __name__ == "__main__":
    unittest.main()
