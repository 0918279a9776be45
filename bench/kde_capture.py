#!/usr/bin/python3
"""Capture Screen in the real program on headless KWin (KDE Plasma 5.27, Wayland), click to
the overlay painted, beside the bare read of the same service in the same run: KWin's
ScreenShot2 where the program is granted it, the screenshot portal where not; at output
scales 1 and 2 (1920x1080 and 3840x2160 device pixels).

    /usr/bin/python3 bench/kde_capture.py --build build [--captures 6] [--reads 6]

The program writes CLOCK_MONOTONIC marks when TESSARON_TIMING names a file ("capture-click"
when the click arrives, "paint" at the end of the overlay's paint). Each row starts the
program once, captures once from the strip (given apart: the first capture of a process
also connects to the bus) and then --captures times from the overlay. The bare read is the
tests' probe (wl_capture_probe, the program's own reader class without the program around
it), --reads reads in one process, granted ScreenShot2 for the ScreenShot2 row; the portal
row's probe reads without the pointer veil (the veil is part of what the program adds).
Medians."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
import kdeenv  # noqa: E402
from harness import STRIP_W  # noqa: E402
from wl_program import painted_after, wait_marks  # noqa: E402


def button(desk, scale, name, overlay):
    bx, by, bw, bh = harness.program_layout().button(name)
    left = 0 if overlay else max(0, (desk.logical[0] - STRIP_W) // 2)
    return int((left + bx + bw // 2) * scale), int((by + bh // 2) * scale)


def row(build, scale, granted, captures, reads):
    size = (int(1920 * scale), int(1080 * scale))
    desk = kdeenv.Desktop(scale, size=size, grant=granted)
    probe = os.path.join(build, "tests", "e2e", "tools", "wl_capture_probe")
    if granted:
        desk.grant_screenshots(probe)
    try:
        desk.start()
        marks = os.path.join(desk.work, "timing.log")
        app = desk.spawn([os.path.join(build, "src", "app", "tessaron")],
                         env={"QT_QPA_PLATFORM": "wayland", "TESSARON_TIMING": marks},
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_marks(marks, lambda m: any(e == "flushed" for _, e in m))
        time.sleep(0.5)
        desk.click(*button(desk, scale, "capture", False))
        m = wait_marks(marks, lambda m: painted_after(m, 1) is not None)
        first = painted_after(m, 1)
        program = []
        for n in range(2, captures + 2):
            time.sleep(0.3)
            desk.click(*button(desk, scale, "capture", True))
            m = wait_marks(marks, lambda m: painted_after(m, n) is not None)
            program.append(painted_after(m, n))
        app.terminate()
        app.wait(10)
        r = desk.run([probe, "--source", "kwin" if granted else "portal", "--repeat",
                      str(reads + 1)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode:
            sys.exit("probe: " + r.stderr.decode(errors="replace"))
        got = json.loads(r.stdout)
        expected = "kwin" if granted else "portal"
        if got["source"] != expected or got["width"] != size[0]:
            sys.exit("probe read %s %dx%d, not %s %dx%d" % (got["source"], got["width"],
                                                         got["height"], expected) + size)
        bare = got["read_ms"][1:]  # the first read of the process apart, as above
        return first, statistics.median(program), statistics.median(bare), len(program)
    finally:
        desk.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--captures", type=int, default=6)
    ap.add_argument("--reads", type=int, default=6)
    ap.add_argument("--scales", default="1,2")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    os.environ.setdefault("TESSARON_BIN", os.path.join(a.build, "src", "app", "tessaron"))
    os.environ.setdefault("TESSARON_KDE_TOOLS", os.path.join(a.build, "tests", "e2e", "tools"))
    os.environ.setdefault("TESSARON_KDE_GRANT", os.path.join(
        a.build, "io.github.tessaron.TessaronProgram.desktop"))
    print("| Scale | Reader | Click to overlay painted | Bare read, same run | Ratio | "
          "First capture |")
    print("|---|---|---|---|---|---|")
    for scale in (float(v) for v in a.scales.split(",")):
        for granted in (True, False):
            first, program, bare, n = row(a.build, scale, granted, a.captures, a.reads)
            print("| %g | %s | %.0f ms | %.0f ms | %.2f | %.0f ms |" % (
                scale, "ScreenShot2" if granted else "portal", program, bare, program / bare,
                first), flush=True)
    print("\nload average after: %.2f %.2f %.2f (2 shared cores)" % os.getloadavg())


if __name__ == "__main__":
    main()
