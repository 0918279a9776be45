#!/usr/bin/python3
"""Capture Screen in the real program on GNOME Shell 43 (headless, 1920x1080, software
rendering): from the click to the overlay painted, beside the bare screenshot portal read of
the same desktop (wl_capture_probe --source portal: the same reader, without the program's
windows), all in one run. Needs root (tests/e2e/gnomeenv.py).

    /usr/bin/python3 bench/gnome_capture.py --build build [--runs 3] [--captures 6]

The program writes CLOCK_MONOTONIC marks when TESSARON_TIMING names a file; the click is
stamped here just before the button goes down (the same clock), and "paint" ends the
overlay's paint. Each run starts the program, captures from the strip (a first capture of a
process, given apart) and then --captures times from the strip again (Escape between),
and reads the screen --captures times with the probe. Medians over all runs; the ratio is
the program's capture over the bare read."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import gnomeenv  # noqa: E402
import harness  # noqa: E402
from wl_program import read_marks, wait_marks  # noqa: E402

STRIP_LEFT, STRIP_TOP = (1920 - harness.STRIP_W) // 2, 32


def painted_after(marks, t_click):
    paint = next((t for t, e in marks if e == "paint" and t > t_click), None)
    return None if paint is None else (paint - t_click) / 1e6


# The capture's steps between the program's marks: the click reaching the button, our
# windows taken off the screen, the portal's read, the overlay shown and painted.
STEPS = [("click", "capture-click"), ("capture-click", "hidden"), ("hidden", "screen-read"),
         ("screen-read", "paint")]


def steps_after(marks, t_click):
    """{step: ms} of the first capture after the click."""
    at = {"click": t_click}
    for t, e in marks:
        if t > t_click and e not in at:
            at[e] = t
    return {"%s -> %s" % s: (at[s[1]] - at[s[0]]) / 1e6 for s in STEPS
            if s[0] in at and s[1] in at}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--captures", type=int, default=6)
    a = ap.parse_args()
    exe = os.path.abspath(os.path.join(a.build, "src", "app", "tessaron"))
    probe = os.path.abspath(os.path.join(a.build, "tests", "e2e", "tools", "wl_capture_probe"))
    os.environ["TESSARON_BIN"] = exe
    bx, by, bw, bh = harness.program_layout().button("capture")
    button = (STRIP_LEFT + bx + bw // 2, STRIP_TOP + by + bh // 2)
    desk = gnomeenv.Desktop()
    cols = {k: [] for k in ("first", "program", "bare", "answer")}
    steps = {}
    try:
        desk.start()
        desk.permission("yes")
        for run in range(a.runs):
            marks = os.path.join(desk.lab, "timing-%d.log" % run)
            app = desk.spawn([exe], env={"TESSARON_TIMING": marks}, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
            try:
                wait_marks(marks, lambda m: any(e == "flushed" for _, e in m))
                time.sleep(1)
                for n in range(a.captures + 1):
                    desk.move(*button)
                    time.sleep(0.3)
                    t0 = time.monotonic_ns()
                    desk.down()
                    desk.up()
                    m = wait_marks(marks, lambda m: painted_after(m, t0) is not None)
                    cols["first" if n == 0 else "program"].append(painted_after(m, t0))
                    if n:
                        for k, v in steps_after(m, t0).items():
                            steps.setdefault(k, []).append(v)
                    time.sleep(0.5)
                    desk.key("Escape")
                    time.sleep(1)
            finally:
                app.terminate()
                app.wait(timeout=10)
            r = desk.run([probe, "--source", "portal", "--repeat", str(a.captures + 1)],
                         stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=120)
            if r.returncode:
                sys.exit("wl_capture_probe: " + r.stderr)
            got = json.loads(r.stdout.strip().splitlines()[-1])
            cols["bare"] += got["read_ms"][1:]
            cols["answer"] += got.get("answer_ms", [])[1:]
    finally:
        desk.close()
    med = {k: statistics.median(v) for k, v in cols.items() if v}
    print("load average after: %.2f %.2f %.2f (2 shared cores)" % os.getloadavg())
    print("| Figure | Median | Beside, same run | Median | Ratio |")
    print("|---|---|---|---|---|")
    print("| click to overlay painted, from the strip | %.1f ms | bare portal read (probe) | "
          "%.1f ms | %.2f |" % (med["program"], med["bare"], med["program"] / med["bare"]))
    if "answer" in med:
        print("| the portal's own answer in the probe | %.1f ms | | | |" % med["answer"])
    print("| first capture of a process | %.1f ms | | | |" % med["first"])
    for k, v in steps.items():
        print("| step %s (from the strip) | %.1f ms | | | |" % (k, statistics.median(v)))
    print("\n(%d runs x %d captures; n = %s)" % (
        a.runs, a.captures, ", ".join("%s %d" % (k, len(v)) for k, v in cols.items())))


if __name__ == "__main__":
    main()
