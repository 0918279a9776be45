#!/usr/bin/python3
"""Figures of the whole program at 3840x2160, each with its floor or its peers measured in
the same run, on a private Xvfb + openbox (the end-to-end tests' harness, tests/e2e/xenv.py,
at 4K). Medians over repetitions; the machine's load average is printed with the figures.

    /usr/bin/python3 bench/whole_program.py [--build build-perf] [--runs 7] [--json out.json]

What it measures (the program writes CLOCK_MONOTONIC marks when TESSARON_TIMING names a file;
see src/shell/OverlayView.h):
  floors     x11_capture_bench on the same server: one frame memcpy into a padded raster, one
             bare MIT-SHM read of the screen, the program's reader, Qt's grabWindow
  capture    click on Capture Screen to: the end of the overlay's paint; the overlay on the
             screen (its picture painted and sent to the server while the window is
             mapped: the "on-screen" mark, where the overlay stayed mapped through the
             capture; mapped anew, it is painted before the window manager has mapped it,
             and only the next measure tells); the toolbar seen on the screen by
             x11_pixel_watch (from outside the program: the same for every path, late by
             the watcher's polling and the server's copy). Captures 2..n, taken from the
             overlay and from the docked strip; minor page faults per capture
  moves      a pointer move of the Measure tool to the end of the repaint it causes
  memory     VmHWM after a capture, an object detection and a Save Object to PNG
  command    `tessaron --capture` (the command bound to a key) with the program running, from
             just before the spawn to the overlay's toolbar seen by x11_pixel_watch, beside
             a click on the strip's Capture Screen (its "capture-click" mark to seen),
             alternated in one run; the command's time split at the running program's
             "capture-click" mark (the hand-over, then the capture); and the program's own
             capture shortcut pressed with xdotool (from just before xdotool's spawn), in
             the same loop
  startup    process start to the docked strip on the screen (painted and flushed)
  whole      process start to the overlay painted, the capture asked for as soon as the strip
             is up (xdotool; the wait for xdotool is left out); side by side with scrot, maim,
             ImageMagick's import and flameshot writing the same screen to a file, and
             x11_capture_probe (start, read the screen, exit) as the floor
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import xenv  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

W, H = 3840, 2160
xenv.SCREEN_W, xenv.SCREEN_H = W, H
xenv.STRIP_LEFT = (W - xenv.STRIP_W) // 2

# The program's default capture shortcut, as xdotool names it.
KEY = "ctrl+alt+shift+F9"

# Detect and Save Object work on this block of the background.
OBJ = (1400, 900, 600, 400)


def background():
    """A desktop-like 4K picture: a dark bar, coloured windows, a gradient, the object."""
    img = Image.new("RGB", (W, H), (236, 236, 236))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, W, 90], fill=(40, 44, 52))
    for k in range(40):
        x, y = (k * 331) % (W - 500), 150 + (k * 157) % (H - 600)
        d.rectangle([x, y, x + 420, y + 260], fill=((k * 53) % 256, (k * 97) % 256, 200 - k))
    for x in range(0, 600):
        d.line([(x, H - 400), (x, H)], fill=(x * 255 // 600, 120, 255 - x * 255 // 600))
    x, y, w, h = OBJ
    img.paste((235, 236, 236), (x - 60, y - 60, x + w + 60, y + h + 60))
    img.paste((20, 60, 160), (x, y, x + w, y + h))
    img.paste((250, 200, 0), (x + 40, y + 40, x + 200, y + 120))
    return img


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def p95(xs):
    if not xs:
        return float("nan")
    s = sorted(xs)
    return s[min(len(s) - 1, int(round(0.95 * (len(s) - 1))))]


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Marks:
    """The program's timing file: (ns, event, detail) lines."""

    def __init__(self, path):
        self.path = path

    def read(self):
        out = []
        try:
            with open(self.path) as f:
                for line in f:
                    p = line.split()
                    if len(p) >= 3 and p[0] == "tessaron-timing":
                        out.append((int(p[1]), p[2], " ".join(p[3:])))
        except OSError:
            pass
        return out

    def wait(self, ok, timeout=20):
        marks = xenv.poll(self.read, ok, timeout=timeout, interval=0.005)
        if not ok(marks):
            raise xenv.HarnessError("timing marks did not arrive: %r" % marks[-8:])
        return marks


def capture_done(n, seen=False):
    """ok(marks) when the n-th capture (1-based) has painted the overlay (with `seen`, also
    when the pixel watcher has seen the overlay's toolbar on the screen again)."""
    def ok(marks):
        clicks = [i for i, m in enumerate(marks) if m[1] == "capture-click"]
        if len(clicks) < n:
            return False
        names = [m[1] for m in marks[clicks[n - 1]:]]
        return "paint" in names and (not seen or "seen" in names)
    return ok


def capture_figures(marks, n):
    """Of capture n, ms after the click: (screen read, overlay painted, overlay on the
    screen, overlay seen by the pixel watcher)."""
    clicks = [i for i, m in enumerate(marks) if m[1] == "capture-click"]
    i = clicks[n - 1]
    t0 = marks[i][0]
    tail = marks[i:]

    def first(name):
        t = next((m[0] for m in tail if m[1] == name), None)
        return (t - t0) / 1e6 if t is not None else float("nan")
    return first("screen-read"), first("paint"), first("on-screen"), first("seen")


PHASES = ("hidden", "screen-read", "shown", "paint", "on-screen", "seen")


def capture_phases(marks, n):
    """{mark: ms after the click} of capture n, for the first mark of each phase."""
    clicks = [i for i, m in enumerate(marks) if m[1] == "capture-click"]
    i = clicks[n - 1]
    t0 = marks[i][0]
    out = {}
    for t, e, _ in marks[i + 1:]:
        if e == "capture-click":
            break
        if e in PHASES and e not in out:
            out[e] = (t - t0) / 1e6
    return out


def minflt(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[7])


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


class Bench:
    def __init__(self, build, runs):
        self.build = os.path.abspath(build)
        self.runs = runs
        self.bin = os.path.join(self.build, "src", "app", "tessaron")
        self.probe = os.path.join(self.build, "tests", "e2e", "tools", "x11_capture_probe")
        self.capbench = os.path.join(self.build, "bench", "x11_capture_bench")
        self.pixel_watch = os.path.join(self.build, "tests", "e2e", "tools", "x11_pixel_watch")
        os.environ["TESSARON_BIN"] = self.bin
        self.results = {"load_before": loadavg()}
        self.desk = xenv.Desktop()
        self.desk.start()
        self.desk.set_background(background(), check_box=(0, 100, W, H))

    def close(self):
        self.desk.close()

    # ------------------------------------------------------------------ helpers

    def start_app(self, extra_env=None):
        """Starts the program with timing marks; returns (process, marks, spawn ns)."""
        d = self.desk
        path = os.path.join(d.tmp, "timing-%d.log" % time.monotonic_ns())
        env = d.env()
        env["TESSARON_TIMING"] = path
        env.update(extra_env or {})
        t0 = time.monotonic_ns()
        proc = subprocess.Popen([self.bin], env=env, cwd=d.folder("home"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        marks = Marks(path)
        marks.wait(lambda m: any(e == "flushed" for _, e, _ in m))
        if d.window("FormMain", timeout=20) is None:
            raise xenv.HarnessError("no FormMain window")
        return proc, marks, t0

    def stop_app(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def timed(self, argv, env=None):
        """Wall time of a process from spawn to exit, in ms."""
        e = self.desk.env()
        e.update(env or {})
        t0 = time.monotonic_ns()
        r = subprocess.run(argv, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=120)
        t = (time.monotonic_ns() - t0) / 1e6
        if r.returncode != 0:
            raise xenv.HarnessError("%s failed: %s" % (argv, r.stderr.decode(errors="replace")))
        return t

    # ------------------------------------------------------------------ sections

    def floors(self):
        out = os.path.join(self.desk.tmp, "x11bench.json")
        e = self.desk.env()
        subprocess.run([self.capbench, "--benchmark_repetitions=%d" % max(5, self.runs),
                        "--benchmark_report_aggregates_only=true",
                        "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=900)
        with open(out) as f:
            data = json.load(f)
        med = {}
        for b in data["benchmarks"]:
            if b.get("aggregate_name") == "median":
                unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
                med[b["run_name"]] = b["real_time"] * unit
        self.results["floors_ms"] = med
        return med

    def captures(self, repeats):
        d = self.desk
        proc, marks, _ = self.start_app()
        # The overlay's toolbar seen on the screen, from outside the program.
        watch = subprocess.Popen([self.pixel_watch, marks.path, "2", "1", "ff0000"],
                                 env=d.env(), stdout=subprocess.DEVNULL)
        try:
            d.click_button("capture")
            marks.wait(capture_done(1, seen=True))
            n = 1
            faults, from_overlay, from_strip, phases, strip_phases = [], [], [], [], []
            for _ in range(repeats):
                before = minflt(proc.pid)
                d.click_button("capture", origin=(0, 0))
                n += 1
                marks.wait(capture_done(n, seen=True))
                faults.append(minflt(proc.pid) - before)
                from_overlay.append(capture_figures(marks.read(), n))
                phases.append(capture_phases(marks.read(), n))
            for _ in range(repeats):
                d.click_button("stop", origin=(0, 0))
                xenv.poll(d.main_geometry, lambda g: g and g[3] == xenv.STRIP_H)
                time.sleep(0.2)
                d.click_button("capture")
                n += 1
                marks.wait(capture_done(n, seen=True))
                from_strip.append(capture_figures(marks.read(), n))
                strip_phases.append(capture_phases(marks.read(), n))
            first = capture_figures(marks.read(), 1)

            # Pointer moves of the Measure tool (the tool a capture starts with).
            d.move(W // 2, H // 2)
            time.sleep(0.3)
            argv = ["xdotool"]
            for k in range(300):
                x = 300 + (k * 37) % (W - 600)
                y = 200 + (k * 23) % (H - 400)
                argv += ["mousemove", str(x), str(y), "sleep", "0.012"]
            start = time.monotonic_ns()
            d.x(*argv, timeout=120)
            time.sleep(0.3)
            lat, lat_flushed, unpaired = [], [], 0
            ms = [m for m in marks.read() if m[0] >= start]
            for i, (t, e, _) in enumerate(ms):
                if e != "move":
                    continue
                nxt = ms[i + 1:]
                stop = next((j for j, m in enumerate(nxt) if m[1] == "move"), len(nxt))
                paint = next((m for m in nxt[:stop] if m[1] == "paint"), None)
                if paint is None:
                    unpaired += 1
                    continue
                lat.append((paint[0] - t) / 1e6)
                fl = next((m for m in nxt[:stop] if m[1] == "flushed"), None)
                if fl:
                    lat_flushed.append((fl[0] - t) / 1e6)
        finally:
            watch.kill()
            watch.wait()
            self.stop_app(proc)
        col = lambda rows, k: [r[k] for r in rows]  # noqa: E731
        self.results["capture"] = {
            "first_click_to_painted_ms": first[1],
            "overlay_click_to_read_ms": median(col(from_overlay, 0)),
            "overlay_click_to_painted_ms": median(col(from_overlay, 1)),
            "overlay_click_to_on_screen_ms": median(col(from_overlay, 2)),
            "overlay_click_to_seen_ms": median(col(from_overlay, 3)),
            "overlay_click_to_on_screen_all": col(from_overlay, 2),
            "strip_click_to_read_ms": median(col(from_strip, 0)),
            "strip_click_to_painted_ms": median(col(from_strip, 1)),
            "strip_click_to_on_screen_ms": median(col(from_strip, 2)),
            "strip_click_to_seen_ms": median(col(from_strip, 3)),
            "minor_faults_per_capture": median(faults),
            "minor_faults_all": faults,
            # where the time of a capture from the overlay goes: ms after the click at the
            # overlay hidden, the screen read, the overlay asked back, painted, flushed
            "overlay_phases_ms": {e: median([p[e] for p in phases if e in p]) for e in PHASES},
            "strip_phases_ms": {e: median([p[e] for p in strip_phases if e in p])
                                for e in PHASES},
        }
        self.results["moves"] = {
            "count": len(lat), "unpaired": unpaired,
            "p50_ms": median(lat), "p95_ms": p95(lat),
            "p50_flushed_ms": median(lat_flushed), "p95_flushed_ms": p95(lat_flushed),
        }

    def command(self, repeats):
        d = self.desk
        proc, marks, _ = self.start_app()
        watch = subprocess.Popen([self.pixel_watch, marks.path, "2", "1", "ff0000"],
                                 env=d.env(), stdout=subprocess.DEVNULL)
        env = d.env()

        def seen_after(t0):
            def ok(ms):
                return any(e == "seen" and t > t0 for t, e, _ in ms)
            return ok

        def back_to_strip():
            d.click_button("stop", origin=(0, 0))
            xenv.poll(d.main_geometry, lambda g: g and g[3] == xenv.STRIP_H)
            time.sleep(0.2)

        try:
            # The first capture of a run pays for what the later ones reuse.
            d.click_button("capture")
            marks.wait(capture_done(1, seen=True))
            n = 1
            clicks, commands, handover, status, keys, key_begun = [], [], [], [], [], []
            xdotool_alone = []
            click_phases, command_phases = [], []
            for _ in range(repeats):
                back_to_strip()
                d.click_button("capture")
                n += 1
                marks.wait(capture_done(n, seen=True))
                clicks.append(capture_figures(marks.read(), n)[3])
                click_phases.append(capture_phases(marks.read(), n))
                back_to_strip()
                t0 = time.monotonic_ns()
                second = subprocess.Popen([self.bin, "--capture"], env=env, cwd=d.folder("home"),
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
                ms = marks.wait(seen_after(t0))
                n += 1
                seen = next(t for t, e, _ in ms if e == "seen" and t > t0)
                click = next(t for t, e, _ in ms if e == "capture-click" and t > t0)
                commands.append((seen - t0) / 1e6)
                handover.append((click - t0) / 1e6)
                command_phases.append(capture_phases(ms, n))
                status.append(second.wait(timeout=20))
                # The program's own shortcut: from just before xdotool is spawned, as the
                # command is timed from just before its spawn.
                back_to_strip()
                t0 = time.monotonic_ns()
                subprocess.run(["xdotool", "key", "--delay", "0", KEY], env=env, check=True)
                ms = marks.wait(seen_after(t0))
                n += 1
                seen = next(t for t, e, _ in ms if e == "seen" and t > t0)
                click = next(t for t, e, _ in ms if e == "capture-click" and t > t0)
                keys.append((seen - t0) / 1e6)
                key_begun.append((click - t0) / 1e6)
                # The injector's own cost: the same xdotool with a key nobody takes (Shift).
                t1 = time.monotonic_ns()
                subprocess.run(["xdotool", "key", "--delay", "0", "shift"], env=env, check=True)
                xdotool_alone.append((time.monotonic_ns() - t1) / 1e6)
            if any(status):
                raise xenv.HarnessError("tessaron --capture exited with %r" % status)
        finally:
            watch.kill()
            watch.wait()
            self.stop_app(proc)
        self.results["command"] = {
            "strip_click_to_seen_ms": median(clicks), "strip_click_to_seen_all": clicks,
            "command_to_seen_ms": median(commands), "command_to_seen_all": commands,
            "command_to_capture_click_ms": median(handover),
            "command_to_capture_click_all": handover,
            "key_to_seen_ms": median(keys), "key_to_seen_all": keys,
            "key_to_capture_click_ms": median(key_begun),
            "xdotool_alone_ms": median(xdotool_alone),
            # ms after the "capture-click" mark, the same phases for both paths
            "click_phases_ms": {e: median([p[e] for p in click_phases if e in p])
                                for e in PHASES},
            "command_phases_ms": {e: median([p[e] for p in command_phases if e in p])
                                  for e in PHASES},
        }

    def memory(self):
        d = self.desk
        proc, marks, _ = self.start_app()
        try:
            d.click_button("capture")
            marks.wait(capture_done(1))
            d.click_button("detect", origin=(0, 0))
            x, y, w, h = OBJ
            d.set_clipboard("-")
            d.drag(x - 40, y - 40, x + w + 40, y + h + 40)
            want = "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)
            if d.wait_clipboard(want, timeout=10) != want:
                raise xenv.HarnessError("the object was not detected")
            after_detect = status_kb(proc.pid, "VmHWM")
            d.click(x + w - 110 + 50, y + h + 30 + 12)
            if d.window("Save As", timeout=15) is None:
                raise xenv.HarnessError("no file dialog after Save Object")
            path = os.path.join(d.folder("saved"), "object.png")
            time.sleep(0.3)
            d.type_text(path)
            d.key("Return")
            if not xenv.poll(lambda: os.path.exists(path), timeout=20):
                raise xenv.HarnessError("the object was not saved")
            time.sleep(0.5)
            self.results["memory_kb"] = {
                "VmHWM_after_detect": after_detect,
                "VmHWM": status_kb(proc.pid, "VmHWM"),
                "VmRSS": status_kb(proc.pid, "VmRSS"),
            }
        finally:
            self.stop_app(proc)

    def whole(self):
        d = self.desk
        ours, ours_huge, startup = [], [], []
        for variant, sink in (({}, ours), ({"GLIBC_TUNABLES": "glibc.malloc.hugetlb=1"},
                                           ours_huge)):
            for _ in range(self.runs):
                proc, marks, t0 = self.start_app(variant)
                try:
                    strip = next(t for t, e, _ in marks.read() if e == "flushed")
                    if not variant:
                        startup.append((strip - t0) / 1e6)
                    d.click_button("capture")
                    ms = marks.wait(capture_done(1))
                    painted = capture_figures(ms, 1)[1]
                    sink.append((strip - t0) / 1e6 + painted)
                finally:
                    self.stop_app(proc)
        out = d.folder("shots")
        peers = {
            "scrot (png)": ["scrot", "-o", os.path.join(out, "s.png")],
            "scrot (bmp)": ["scrot", "-o", os.path.join(out, "s.bmp")],
            "maim (png)": ["maim", os.path.join(out, "m.png")],
            "maim (bmp)": ["maim", "-f", "bmp", os.path.join(out, "m.bmp")],
            "import -window root (png)": ["import", "-window", "root",
                                          os.path.join(out, "i.png")],
            "import -window root (ppm)": ["import", "-window", "root",
                                          os.path.join(out, "i.ppm")],
            "flameshot full -p (png)": ["dbus-run-session", "--", "flameshot", "full", "-p",
                                        out],
            "floor: x11_capture_probe": [self.probe, "--grabs", "1"],
        }
        times = {}
        for name, argv in peers.items():
            if shutil.which(argv[0]) is None and not os.access(argv[0], os.X_OK):
                times[name] = None
                continue
            self.timed(argv)  # warm the page cache
            times[name] = [self.timed(argv) for _ in range(self.runs)]
        self.results["startup_ms"] = {"median": median(startup), "all": startup}
        self.results["whole_ms"] = {
            "tessaron": median(ours), "tessaron_all": ours,
            "tessaron, malloc huge pages": median(ours_huge),
            "peers": {k: (median(v) if v else None) for k, v in times.items()},
            "peers_all": times,
        }

    def report(self):
        r = self.results
        r["load_after"] = loadavg()
        f = r.get("floors_ms", {})
        print("load average before %s, after %s (2 shared cores)" % (r["load_before"],
                                                                   r["load_after"]))
        floor = f.get("BM_FrameMemcpy") and f.get("BM_ShmGetImageBare") and \
            f["BM_FrameMemcpy"] + f["BM_ShmGetImageBare"]
        print("\n== floors and readers (x11_capture_bench, medians, ms)")
        for k, v in sorted(f.items()):
            print("  %-52s %8.2f" % (k, v))
        if floor:
            print("  %-52s %8.2f" % ("floor = frame memcpy + bare SHM read", floor))
        c = r.get("capture")
        if c:
            print("\n== capture at %dx%d, captures 2..n (medians, ms)" % (W, H))
            for k in ("overlay_click_to_read_ms", "overlay_click_to_painted_ms",
                      "overlay_click_to_on_screen_ms", "overlay_click_to_seen_ms",
                      "strip_click_to_read_ms", "strip_click_to_painted_ms",
                      "strip_click_to_on_screen_ms", "strip_click_to_seen_ms",
                      "first_click_to_painted_ms", "minor_faults_per_capture"):
                print("  %-52s %8.1f" % (k, c[k]))
            print("  from the overlay, ms after the click: " + ", ".join(
                "%s %.1f" % (e, v) for e, v in c["overlay_phases_ms"].items()))
            print("  from the strip, ms after the click: " + ", ".join(
                "%s %.1f" % (e, v) for e, v in c["strip_phases_ms"].items()))
            if floor:
                print("  %-52s %8.2f   (target <= 4)" % (
                    "ratio: click to on the screen (overlay) / floor",
                    c["overlay_click_to_on_screen_ms"] / floor))
            print("  %-52s %8.2f   (target <= 1.3)" % (
                "ratio: click to seen, strip / overlay",
                c["strip_click_to_seen_ms"] / c["overlay_click_to_seen_ms"]))
        m = r.get("moves")
        if m:
            print("\n== Measure: pointer move to end of repaint at 4K (%d moves, %d without "
                  "a paint)" % (m["count"], m["unpaired"]))
            print("  p50 %.3f ms, p95 %.3f ms (target p95 < 2 ms); to flushed: p50 %.3f, "
                  "p95 %.3f" % (m["p50_ms"], m["p95_ms"], m["p50_flushed_ms"],
                                m["p95_flushed_ms"]))
        c = r.get("command")
        if c:
            print("\n== the capture command (tessaron --capture, the program running) beside a "
                  "click on the strip (medians, ms)")
            print("  %-52s %8.1f" % ("click on Capture Screen to the overlay seen",
                                     c["strip_click_to_seen_ms"]))
            print("  %-52s %8.1f" % ("command spawned to the overlay seen",
                                     c["command_to_seen_ms"]))
            print("  %-52s %8.1f" % ("  of which: spawned to the capture begun",
                                     c["command_to_capture_click_ms"]))
            print("  %-52s %8.1f" % ("capture shortcut (xdotool spawned) to the overlay seen",
                                     c["key_to_seen_ms"]))
            print("  %-52s %8.1f" % ("  of which: spawned to the capture begun",
                                     c["key_to_capture_click_ms"]))
            print("  %-52s %8.1f" % ("xdotool alone (Shift), spawned to exit",
                                     c["xdotool_alone_ms"]))
            for path in ("click", "command"):
                print("  %s, ms after the capture begun: " % path + ", ".join(
                    "%s %.1f" % (e, v) for e, v in c[path + "_phases_ms"].items()))
            print("  %-52s %8.2f   (target <= 1.5)" % (
                "ratio: command / click", c["command_to_seen_ms"] / c["strip_click_to_seen_ms"]))
            print("  %-52s %8.2f   (target <= 1)" % (
                "ratio: shortcut / command", c["key_to_seen_ms"] / c["command_to_seen_ms"]))
        mem = r.get("memory_kb")
        if mem:
            print("\n== memory after capture, detection, save at 4K")
            print("  VmHWM %.1f MB (after detection %.1f MB), VmRSS %.1f MB (target < 200 MB)"
                  % (mem["VmHWM"] / 1024, mem["VmHWM_after_detect"] / 1024,
                     mem["VmRSS"] / 1024))
        s = r.get("startup_ms")
        if s:
            print("\n== start to docked strip on the screen: median %.1f ms (target < 150 ms)"
                  % s["median"])
        w = r.get("whole_ms")
        if w:
            print("\n== whole process to the screen captured (medians, ms)")
            print("  %-52s %8.1f" % ("tessaron: start to overlay painted", w["tessaron"]))
            print("  %-52s %8.1f" % ("tessaron, GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
                                     w["tessaron, malloc huge pages"]))
            for k, v in w["peers"].items():
                if v is None:
                    print("  %-52s   (not installed)" % k)
                else:
                    print("  %-52s %8.1f   ratio tessaron/this %.2f" % (k, v,
                                                                       w["tessaron"] / v))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build-perf")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--captures", type=int, default=12)
    ap.add_argument("--only", default="floors,captures,command,memory,whole",
                    help="comma-separated sections")
    ap.add_argument("--json")
    args = ap.parse_args()
    b = Bench(args.build, args.runs)
    try:
        only = args.only.split(",")
        if "floors" in only:
            b.floors()
        if "captures" in only:
            b.captures(args.captures)
        if "command" in only:
            b.command(args.captures)
        if "memory" in only:
            b.memory()
        if "whole" in only:
            b.whole()
    finally:
        b.close()
    b.report()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(b.results, f, indent=1)


if __name__ == "__main__":
    main()
