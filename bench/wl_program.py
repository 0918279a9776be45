#!/usr/bin/python3
"""Capture Screen in the real program on Wayland: click to the overlay painted, on headless
sway at 3840x2160 (output scale 2), through wlr-screencopy and through the screenshot
portal, beside grim writing the same screen as a whole process, all in one run.

    /usr/bin/python3 bench/wl_program.py --build build-perf --pointer build/tests/e2e/tools/wl_pointer \\
        [--runs 3] [--captures 6]

The program writes CLOCK_MONOTONIC marks when TESSARON_TIMING names a file: "capture-click"
when the button's click arrives, "paint" at the end of the overlay's paint. Each run starts
the program once per reader, captures once from the strip (the first capture of a process is
given apart: the portal starts its services then) and then --captures times from the overlay
(the test pointer clicks the overlay's Capture Screen button). Medians over all runs."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import wlenv  # noqa: E402
from test_wayland_capture import gradient_picture  # noqa: E402
from test_wayland_tools import button_centre  # noqa: E402

SCALE = 2


def read_marks(path):
    try:
        with open(path) as f:
            rows = [line.split() for line in f if line.startswith("tessaron-timing ")]
    except OSError:
        return []
    return [(int(r[1]), r[2]) for r in rows if len(r) >= 3]


def wait_marks(path, ok, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        m = read_marks(path)
        if ok(m):
            return m
        time.sleep(0.01)
    raise RuntimeError("timing marks did not arrive: %r" % read_marks(path)[-6:])


def painted_after(marks, n):
    """ms from the n-th (1-based) capture click to the overlay's first paint after it."""
    clicks = [i for i, (_, e) in enumerate(marks) if e == "capture-click"]
    if len(clicks) < n:
        return None
    i = clicks[n - 1]
    paint = next((t for t, e in marks[i:] if e == "paint"), None)
    return None if paint is None else (paint - marks[i][0]) / 1e6


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--pointer", required=True, help="the tests' wl_pointer")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--captures", type=int, default=6)
    a = ap.parse_args()

    desk = wlenv.Desktop(1920, 1080, SCALE)
    cols = {k: [] for k in ("screencopy_first", "screencopy", "portal_first", "portal",
                            "grim_png", "grim_ppm")}
    try:
        picture = gradient_picture(3840, 2160)
        desk.start(wallpaper=picture, portal=True)
        desk.wait_for_wallpaper(picture.getpixel((0, 0)))
        desk.start_input(os.path.abspath(a.pointer))
        exe = desk.copy_program(os.path.join(a.build, "src", "app", "tessaron"))
        strip_button = button_centre(SCALE, "capture", False)
        overlay_button = button_centre(SCALE, "capture", True)

        def timed(argv):
            t0 = time.monotonic()
            r = desk.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if r.returncode:
                sys.exit("%s: %s" % (argv[0], r.stderr.decode(errors="replace")))
            return (time.monotonic() - t0) * 1000

        for run in range(a.runs):
            for source in ("screencopy", "portal"):
                marks = os.path.join(desk.work, "timing-%s-%d.log" % (source, run))
                env = {"QT_QPA_PLATFORM": "wayland", "XDG_CURRENT_DESKTOP": "sway",
                       "TESSARON_SCREEN_SOURCE": source, "TESSARON_TIMING": marks}
                app = desk.spawn([exe], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
                try:
                    wait_marks(marks, lambda m: any(e == "flushed" for _, e in m))
                    time.sleep(0.5)
                    desk.click(*strip_button)
                    m = wait_marks(marks, lambda m: painted_after(m, 1) is not None)
                    cols[source + "_first"].append(painted_after(m, 1))
                    for n in range(2, a.captures + 2):
                        time.sleep(0.3)
                        desk.click(*overlay_button)
                        m = wait_marks(marks, lambda m: painted_after(m, n) is not None)
                        cols[source].append(painted_after(m, n))
                finally:
                    app.terminate()
                    app.wait(timeout=10)
            for fmt in ("png", "ppm"):
                path = os.path.join(desk.work, "grim." + fmt)
                cols["grim_" + fmt].append(timed(["grim", "-t", fmt, path]))
                os.unlink(path)
    finally:
        desk.close()

    med = {k: statistics.median(v) for k, v in cols.items()}
    print("load average after: %.2f %.2f %.2f (2 shared cores)" % os.getloadavg())
    print("| Figure | Median | Beside, same run | Median | Ratio |")
    print("|---|---|---|---|---|")
    for key, name in (("screencopy", "click to overlay painted, screencopy, from the overlay"),
                      ("portal", "click to overlay painted, portal, from the overlay")):
        for grim in ("grim_png", "grim_ppm"):
            print("| %s | %.1f ms | grim, whole process, %s | %.1f ms | %.2f |" % (
                name, med[key], grim[5:].upper(), med[grim], med[key] / med[grim]))
    print("| first capture of a process, screencopy | %.1f ms | | | |" % med["screencopy_first"])
    print("| first capture of a process, portal | %.1f ms | | | |" % med["portal_first"])
    print("\n(%d runs x %d captures; n = %s)" % (
        a.runs, a.captures, ", ".join("%s %d" % (k, len(v)) for k, v in cols.items())))


if __name__ == "__main__":
    main()
