"""The toolbar strip as a desktop window: docked at the top, minimised, restored, closed;
and a clean refusal when there is no display at all."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402

FULL = (0, 0, xenv.SCREEN_W, xenv.SCREEN_H)
DOCKED = (0, xenv.STRIP_H, xenv.SCREEN_W, xenv.SCREEN_H - xenv.STRIP_H)
BACKGROUND = (40, 90, 60)
STRIP_COLOR = (255, 89, 89)  # the bar's own colour when no overlay is up


class StripOnTheDesktop(unittest.TestCase):
    def setUp(self):
        self.desk = xenv.Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start()
        self.desk.set_background(xenv.picture(BACKGROUND))
        self.desk.start_app()

    def test_stands_below_a_panel_that_comes_and_goes(self):
        d = self.desk
        strip = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, xenv.STRIP_H)
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertEqual(d.wait_workarea(DOCKED), DOCKED)

        panel = d.start_panel("tint2")
        rows = d.panel_rows()
        below = (xenv.STRIP_LEFT, rows, xenv.STRIP_W, xenv.STRIP_H)
        self.assertEqual(d.wait_main_geometry(below), below)
        docked = (0, rows + xenv.STRIP_H, xenv.SCREEN_W, xenv.SCREEN_H - rows - xenv.STRIP_H)
        self.assertEqual(d.wait_workarea(docked), docked)

        panel.terminate()
        panel.wait(timeout=5)
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertEqual(d.wait_workarea(DOCKED), DOCKED)

    def test_docks_minimises_restores_and_exits(self):
        d = self.desk
        strip = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, xenv.STRIP_H)
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertEqual(d.wait_workarea(DOCKED), DOCKED,
                         "the strip should reserve the top 32 rows of the work area")
        shot = d.screenshot()
        self.assertEqual(shot.getpixel((xenv.STRIP_LEFT + 2, 1)), STRIP_COLOR)
        self.assertEqual(shot.getpixel((xenv.STRIP_LEFT - 1, 1)), BACKGROUND)
        self.assertEqual(shot.getpixel((xenv.STRIP_LEFT + xenv.STRIP_W, 1)), BACKGROUND)

        d.click_button("minimize")
        self.assertEqual(d.wait_workarea(FULL), FULL,
                         "minimised, the strip should give the top rows back")
        self.assertIsNone(xenv.poll(d.main_geometry, lambda g: g is None, timeout=5),
                          "minimised, the strip should not be visible")

        wid = d.minimised_main()
        self.assertIsNotNone(wid)
        d.x("xdotool", "windowactivate", str(wid), check=False)
        restored = (0, 0, xenv.STRIP_W, xenv.STRIP_H)
        self.assertEqual(d.wait_main_geometry(restored), restored,
                         "restored, the strip should sit at the top-left corner")
        self.assertEqual(d.wait_workarea(DOCKED), DOCKED,
                         "restored, the strip should dock again")

        d.click_button("exit")
        status = d.wait_app_exit(timeout=10)
        self.assertEqual(status, 0, "E&XIT should end the program with status 0; output:\n"
                         + d.app_output())
        self.assertEqual(d.wait_workarea(FULL), FULL)


class NoDisplay(unittest.TestCase):
    def test_says_why_and_exits_without_a_crash(self):
        binary = os.environ.get("TESSARON_BIN")
        self.assertTrue(binary and os.access(binary, os.X_OK),
                        "TESSARON_BIN must name the built tessaron binary")
        for display in (None, ""):
            with self.subTest(DISPLAY=display), tempfile.TemporaryDirectory() as runtime:
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
                env["XDG_RUNTIME_DIR"] = runtime
                if display is not None:
                    env["DISPLAY"] = display
                r = subprocess.run([binary], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                   cwd=runtime)
                err = r.stderr.decode(errors="replace")
                # A negative status is a signal (Qt's abort when it finds no display).
                self.assertGreater(r.returncode, 0, "stderr: %r" % err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, "expected one line on stderr, got %r" % err)
                self.assertTrue(lines[0].strip())
                self.assertEqual(r.stdout, b"")


if __name__ == "__main__":
    unittest.main()
