"""The program on desktops as people have them: a maximised application window under the
strip, under each window manager and compositor of the table (one ctest test each; the
desktop comes from TESSARON_DESKTOP, a row of desktops.json: "wm", "wm+compositor" or
"wm+panel", with "@WxH" for a screen of another size than 1920x1080 and "*N" for the
program on a screen scaled by N; default openbox).

One walk through a working session: the strip docks at the top; Capture Screen freezes
exactly what was on the screen while nothing else moves (the work area and the maximised
window are watched during the capture); the overlay covers the whole monitor above every
panel; Measure works on it; Stop gives the strip back; Minimise gives the work area back;
a restore from the task bar (_NET_ACTIVE_WINDOW) docks again at the left edge; the next
capture comes up shown and active; EXIT leaves the work area as it found it.

A panel already at the top (tint2, lxpanel, xfce4-panel, mate-panel) keeps its rows: the
strip stands below it, reserves its own rows below the panel's, and leaves the panel's
window list in sight and usable. On a screen narrower than the strip the strip starts at
the screen's left edge and is as wide as the screen. On a scaled screen the strip and its
controls are N times as large, in screen pixels, and the session is the same.
"""

import json
import os
import tempfile
import threading
import time
import unittest

from PIL import Image, ImageChops

import xenv


def desktop_names():
    """The rows of desktops.json, the one list of desktops (ctest registers one test each)."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktops.json")) as f:
        return [row["name"] for row in json.load(f)["desktops"]]


def desktop_from_env():
    """(window manager, compositor, panel, screen size, scale) of TESSARON_DESKTOP."""
    name = os.environ.get("TESSARON_DESKTOP", "openbox")
    if name not in desktop_names():
        raise xenv.HarnessError("TESSARON_DESKTOP=%s is no row of desktops.json (%s)"
                                % (name, ", ".join(desktop_names())))
    name, _, scale = name.partition("*")
    name, _, size = name.partition("@")
    wm, _, extra = name.partition("+")
    compositor = extra if extra in xenv.COMPOSITORS else None
    panel = extra if extra in xenv.PANELS else None
    if extra and not (compositor or panel):
        raise xenv.HarnessError("no compositor or panel called %r" % extra)
    size = tuple(int(n) for n in size.split("x")) if size else (xenv.SCREEN_W, xenv.SCREEN_H)
    return wm, compositor, panel, size, int(scale or 1)


(W, H), S = desktop_from_env()[3:]
BLOCK = (min(700, W - 300), min(400, H - 250), 120, 80)  # in the viewer's picture
BLOCK_COLOR = (0, 255, 0)
# The strip is laid out in the program's (logical) pixels: at most as wide as the screen,
# centred on it.
STRIP_W = min(xenv.STRIP_W, W // S) * S
STRIP_LEFT = (W // S - STRIP_W // S) // 2 * S
STRIP_H = xenv.STRIP_H * S


def rows_picture():
    """Every row a different colour (a capture read while the window moved or repainted
    differs almost everywhere), in 64-pixel columns, with one solid block to measure."""
    img = Image.new("RGB", (W, H))
    px = img.load()
    for y in range(H):
        c = ((y * 7) % 256, (y * 3) % 256, (255 - y) % 256)
        swapped = (c[1], c[2], c[0])
        for x in range(W):
            px[x, y] = c if (x // 64) % 2 == 0 else swapped
    x, y, w, h = BLOCK
    img.paste(BLOCK_COLOR, (x, y, x + w, y + h))
    return img


class Watcher:
    """Collects the work area and a window's geometry, as fast as they can be read, from
    start() to stop()."""

    def __init__(self, desk, wid):
        self.desk, self.wid = desk, wid
        self.seen = set()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            # Where the window is, not whether it is drawn: i3 unmaps what a full-screen
            # window hides.
            g = self.desk.geometry(self.wid)
            self.seen.add((self.desk.workarea(), g[:4] if g else None))

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=10)
        return self.seen


class WorkingSession(unittest.TestCase):
    def setUp(self):
        wm, compositor, panel, size, scale = desktop_from_env()
        self.desk = xenv.Desktop(wm=wm, compositor=compositor, panel=panel, size=size,
                                 scale=scale)
        self.addCleanup(self.desk.close)
        self.desk.start()

    def test_session(self):
        d = self.desk
        wm, compositor, panel, _, _ = desktop_from_env()
        bare = d.workarea()  # the window manager's own panels, without us
        # The strip's band starts where the panels at the top end.
        top = bare[1]
        # i3 publishes no work area: it sets a dock area aside for panels, across the whole
        # monitor, and has no minimised state.
        dock_area = not d.publishes_workarea()
        without_viewer = d.screenshot()
        viewer = d.start_viewer(rows_picture())
        free = xenv.poll(lambda: d.geometry(viewer), lambda g: g and g[4] == "IsViewable")
        if panel:
            # The viewer's button on the panel: what the panel shows now and did not before.
            button = xenv.poll(
                lambda: ImageChops.difference(
                    without_viewer.crop((0, 0, W, top)),
                    d.screenshot().crop((0, 0, W, top))).getbbox(), timeout=5)
            self.assertIsNotNone(button, "no button of the viewer on " + panel)
        d.start_app()

        # Docked at the top edge, in the band it reserves; the maximised window below it.
        if dock_area:
            strip = restored = (0, 0, W, STRIP_H)
            docked = bare
        else:
            strip = (STRIP_LEFT, top, STRIP_W, STRIP_H)
            restored = (0, top, STRIP_W, STRIP_H)
            docked = (bare[0], bare[1] + STRIP_H, bare[2], bare[3] - STRIP_H)
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertEqual(d.wait_workarea(docked), docked)
        vg = xenv.poll(lambda: d.geometry(viewer), lambda g: g and g[1] >= top + STRIP_H)
        self.assertGreaterEqual(vg[1], top + STRIP_H,
                                "the maximised window is under the strip")
        # Just started, the strip has the keyboard: Alt+C with no click captures, and after
        # Escape (Stop) the strip has it again.
        for when in ("at start", "after Stop"):
            main = d.window("FormMain", timeout=0)
            self.assertEqual(xenv.poll(d.focused_window, lambda f: f == main, timeout=5), main,
                             "the strip has no keyboard focus " + when)
            d.key("alt+c")
            d.wait_overlay()
            d.key("Escape")
            self.assertEqual(d.wait_main_geometry(strip), strip)
            self.assertEqual(d.wait_workarea(docked), docked)

        if panel:
            self.panel_usable(viewer, top, button)

        # The strip has the focus before the picture is taken: title bars show focus.
        # (Below the buttons: on a narrow screen "About" reaches the strip's right end.)
        d.click(STRIP_LEFT + STRIP_W - 10, top + STRIP_H - 2)
        time.sleep(1.0)
        vg = d.geometry(viewer)
        before = d.screenshot()

        watcher = Watcher(d, viewer)
        watcher.start()
        d.click_button("capture")
        d.wait_overlay()
        time.sleep(0.5)
        seen = watcher.stop()
        self.assertEqual(seen, {(docked, vg[:4])},
                         "the work area or the maximised window changed during the capture")

        # The overlay is the screen as it was, where the maximised window was.
        box = (max(0, vg[0]), max(top + STRIP_H, vg[1]), min(W, vg[0] + vg[2]),
               min(H, vg[1] + vg[3]))
        shot = d.screenshot()
        # A compositor's shadow of the strip was on the screen before the click; the
        # capture is rightly without it.
        shadow = (STRIP_LEFT - 40, top, STRIP_LEFT + STRIP_W + 40, top + 2 * STRIP_H)
        for img in (before, shot):
            img.paste((0, 0, 0), shadow)
        self.assertEqual(xenv.diff_points(before, shot, box), [])

        # The Setting dialog opened on the overlay stands above it.
        d.click_button("setting", origin=(0, 0))
        sid = d.window("Setting", timeout=10)
        self.assertIsNotNone(sid, "no Setting dialog")
        size = tuple(v * S for v in d.layout.setting_size)
        sg = xenv.poll(lambda: d.geometry(sid), lambda g: g and tuple(g[2:4]) == size)
        # the dialog's plain background, bottom middle
        inside = (sg[0] + 150 * S, sg[1] + 420 * S)
        seen = d.wait_screen(lambda s: s.getpixel(inside) != shot.getpixel(inside))
        self.assertNotEqual(seen.getpixel(inside), shot.getpixel(inside),
                            "the Setting dialog is not above the overlay")
        time.sleep(1.0)  # a compositor fades it in (xcompmgr -f)
        seen = d.screenshot()
        # Captured while it is open, it is in the picture as any other window: it is still
        # there once closed.
        if (wm, panel) == ("xfwm4", "xfce4-panel"):
            # xfwm4 stacks a panel above a full-screen window without the focus: while the
            # Setting window has it, xfce4-panel covers the overlay's toolbar until the
            # overlay is clicked (here: activated, as a click on it does).
            d.x("xdotool", "windowactivate", "--sync", str(d.window("FormMain", timeout=0)),
                check=False)
        d.click_button("capture", origin=(0, 0))
        time.sleep(1.0)
        d.wait_overlay()
        d.x("wmctrl", "-i", "-c", str(sid))  # closed through the window manager
        self.assertIsNone(xenv.poll(lambda: d.window("Setting", timeout=0), lambda v: v is None,
                                    timeout=5))
        frozen = d.wait_screen(lambda s: s.getpixel(inside) == seen.getpixel(inside), timeout=3)
        self.assertEqual(frozen.getpixel(inside), seen.getpixel(inside),
                         "the Setting dialog open during the capture is not in the picture")
        d.click_button("capture", origin=(0, 0))  # and the screen without it again
        time.sleep(1.0)
        d.wait_overlay()
        # (Under a compositor the read once came before the compositor had repainted
        # without the overlay: the old picture, Setting and all, was frozen again.)
        gone = d.wait_screen(lambda s: s.getpixel(inside) == shot.getpixel(inside), timeout=3)
        self.assertEqual(gone.getpixel(inside), shot.getpixel(inside),
                         "the Setting dialog closed before the capture is in the picture")

        # Measure on the overlay, over the block in the window.
        d.click_button("measure", origin=(0, 0))
        d.set_clipboard("-")
        bx, by, bw, bh = BLOCK
        d.click(vg[0] + bx + bw // 2, vg[1] + by + bh // 2)
        expected = "width: %dpx;\r\nheight: %dpx;\r\n" % (bw, bh)
        got = d.wait_clipboard(expected)
        if got != expected:
            # What the capture froze, kept for finding what covered the block.
            kept = os.path.join(tempfile.gettempdir(), "tess-e2e-measure-%s.png" % (
                os.environ.get("TESSARON_DESKTOP", "openbox").replace("*", "x")))
            d.screenshot().save(kept)
            self.fail("Measure read %r, not %r; the overlay as it was: %s" % (got, expected, kept))

        # The overlay covers the bottom-right corner too, above any panel there: Color Pick
        # reads the frozen pixel there.
        d.click_button("color", origin=(0, 0))
        corner = (W - 2, H - 2)
        d.set_clipboard("-")
        d.click(*corner)
        want = "#%02X%02X%02X" % before.getpixel(corner)
        self.assertEqual(d.wait_clipboard(want), want)

        # A capture from the overlay reads the same screen again, and the overlay keeps the
        # focus. Where the program says a capture keeps its windows mapped (no compositing
        # manager, no manager that withdraws covered windows), the overlay stays in the
        # window manager's hands meanwhile: the same frame holds it, nothing was withdrawn
        # and managed anew.
        main = d.window("FormMain", timeout=0)
        frame = d.frame(main)
        keeps_mapped = d.describe_desktop()["captureKeepsWindowsMapped"]
        # The program must find it so on a desktop the test started without a compositor
        # (a manager that composites itself or withdraws covered windows may say otherwise),
        # and never where a separate compositor runs.
        if compositor:
            self.assertFalse(keeps_mapped, "%s: a capture would keep windows mapped" % compositor)
        elif wm in ("openbox", "fluxbox", "icewm"):
            self.assertTrue(keeps_mapped, "%s: the program would hide its windows" % wm)
        d.click_button("capture", origin=(0, 0))
        time.sleep(1.0)
        again = d.wait_overlay()
        again.paste((0, 0, 0), shadow)
        self.assertEqual(xenv.diff_points(before, again, box), [])
        self.assertEqual(xenv.poll(d.active_window, lambda a: a == main, timeout=5), main)
        kept = d.frame(main) == frame
        print("%s: overlay %s through a capture from it" % (
            os.environ.get("TESSARON_DESKTOP", "openbox"), "kept" if kept else "managed anew"))
        if keeps_mapped:
            self.assertTrue(kept, "the overlay was withdrawn and managed anew (window manager "
                            "now %s)" % d.window_manager())

        # Stop: the strip again, docked where it was, and drawn there.
        d.click_button("stop", origin=(0, 0))
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertEqual(d.workarea(), docked)
        self.assert_strip_drawn(strip)

        # Minimise gives the whole work area back; nothing of ours is left on the screen.
        d.click_button("minimize")
        self.assertEqual(d.wait_workarea(bare), bare)
        if dock_area:
            self.minimised_without_task_bar(viewer, free, vg)
        else:
            wid = d.minimised_main()
            # (mutter keeps a minimised window mapped and only stops drawing it)
            self.assertEqual(xenv.poll(lambda: d.wm_state(wid), lambda s: s == "Iconic",
                                       timeout=5), "Iconic")
            # Restored from the task bar: docked again, at the left edge.
            d.x("xdotool", "windowactivate", str(wid), check=False)
        self.assertEqual(d.wait_main_geometry(restored), restored)
        self.assertEqual(d.wait_workarea(docked), docked)
        self.assertEqual(xenv.poll(lambda: d.geometry(viewer)[:4], lambda g: g == vg[:4]), vg[:4])

        # The next capture comes up shown and active, not minimised.
        d.click_button("capture")
        d.wait_overlay()
        main = d.window("FormMain", timeout=0)
        self.assertEqual(xenv.poll(d.active_window, lambda a: a == main, timeout=5), main)

        # Minimised from the overlay and restored from the task bar, the overlay comes back;
        # Stop then docks the strip with its reservation. (icewm keeps a full-screen window
        # up when asked to minimise it.)
        d.click_button("minimize", origin=(0, 0))
        if dock_area:
            self.minimised_without_task_bar(viewer, free, vg)
        else:
            wid = d.minimised_main(timeout=3)
            if wid is not None:
                d.x("xdotool", "windowactivate", str(wid), check=False)
        d.wait_overlay()
        d.click_button("stop", origin=(0, 0))
        self.assertEqual(d.wait_main_geometry(strip), strip)
        self.assertEqual(d.wait_workarea(docked), docked)
        self.assert_strip_drawn(strip)

        d.click_button("exit")
        self.assertEqual(d.wait_app_exit(), 0)
        self.assertEqual(d.wait_workarea(bare), bare)

    def panel_usable(self, viewer, top, button):
        """The panel at the top is whole, none of the strip on it, and its button brings
        the minimised viewer back."""
        d = self.desk
        shot = d.screenshot()
        pink = [(x, y) for y in range(top) for x in range(0, W, 4)
                if shot.getpixel((x, y)) == xenv.STRIP_PINK]
        self.assertEqual(pink[:3], [], "the strip is drawn over the panel")
        g = d.geometry(viewer)
        shown = shot.crop(button)
        d.x("xdotool", "windowminimize", str(viewer))
        self.assertEqual(xenv.poll(lambda: d.wm_state(viewer), lambda s: s == "Iconic",
                                   timeout=5), "Iconic")
        # The panel learns of it on its own time, and a press on the button of a window it
        # still takes for the active one minimises that window: the press waits until the
        # button shows the change (lxpanel, xfce4-panel and mate-panel draw a minimised
        # window's button otherwise), or a moment where it shows none (tint2 as set up here).
        xenv.poll(lambda: d.screenshot().crop(button), lambda b: b != shown, timeout=3)
        d.click((button[0] + button[2]) // 2, (button[1] + button[3]) // 2)
        self.assertEqual(xenv.poll(lambda: d.wm_state(viewer), lambda s: s == "Normal",
                                   timeout=5), "Normal", "the panel's button did not restore it")
        self.assertEqual(xenv.poll(lambda: d.geometry(viewer), lambda v: v == g), g)

    def assert_strip_drawn(self, strip):
        """The strip's toolbar is on the screen where the strip is (a window kept off the
        screen for a capture is back)."""
        at = (strip[0] + 2, strip[1] + 1)
        shot = self.desk.wait_screen(lambda s: s.getpixel(at) == xenv.STRIP_PINK)
        self.assertEqual(shot.getpixel(at), xenv.STRIP_PINK, "the strip is not drawn")

    def minimised_without_task_bar(self, viewer, free, docked_viewer):
        """Without a minimised state the program's windows are withdrawn and the dock area
        goes with them; a second start of the program brings them back."""
        d = self.desk
        self.assertIsNone(xenv.poll(lambda: d.window("FormMain", timeout=0),
                                    lambda v: v is None, timeout=5))
        self.assertEqual(xenv.poll(lambda: d.geometry(viewer)[:4], lambda g: g == free[:4]),
                         free[:4], "the dock area was not given back")
        self.assertEqual(d.run_again()[0], 0)
        self.assertEqual(xenv.poll(lambda: d.geometry(viewer)[:4],
                                   lambda g: g == docked_viewer[:4]), docked_viewer[:4])


if __name__ == "__main__":
    unittest.main()
