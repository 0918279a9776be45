#!/usr/bin/python3
"""Capture Screen of the Windows build under Wine beside the Linux build, on the same
Xvfb (1920x1080) + openbox: the time from the click on "Capture Screen" in the docked strip
to the overlay's red toolbar on the screen, seen from outside the program by
x11_pixel_watch (tests/e2e/tools/x11_pixel_watch.cpp). Both programs are timed the same way, so the
figures compare; the click is xdotool's mouseup (its few milliseconds of start-up are in
both). Medians over repetitions, the first capture of each program apart (the Windows
build's first one also loads Wine's GDI paths).

    /usr/bin/python3 bench/wine_capture.py --linux build-perf \\
        --deploy build-windows/deploy [--runs 7]

build-perf is a Linux build with the benchmarks and the end-to-end tests' tools (it holds
src/app/tessaron and tests/e2e/tools/x11_pixel_watch); deploy is what scripts/windows-build deploys.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import winenv  # noqa: E402
import xenv  # noqa: E402

RED = "ff0000"
WATCH_AT = (2, 1)  # the overlay's toolbar; the root background there while the strip is up


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Watch:
    """x11_pixel_watch on the overlay toolbar's pixel, writing seen/unseen marks."""

    def __init__(self, desk, binary):
        self.path = os.path.join(desk.tmp, "watch-%d.log" % time.monotonic_ns())
        self.proc = subprocess.Popen([binary, self.path, str(WATCH_AT[0]), str(WATCH_AT[1]),
                                      RED], env=desk.env(), stdout=subprocess.DEVNULL)

    def marks(self):
        try:
            with open(self.path) as f:
                return [(int(p[1]), p[2]) for p in (ln.split() for ln in f) if len(p) >= 3]
        except OSError:
            return []

    def wait(self, state, after, timeout=30):
        """The time (ns) of the first `state` mark later than `after`."""
        def find():
            return next((t for t, s in self.marks() if s == state and t > after), None)
        t = xenv.poll(find, lambda v: v is not None, timeout=timeout, interval=0.005)
        if t is None:
            raise xenv.HarnessError("the pixel watcher saw no %r after the click" % state)
        return t

    def close(self):
        self.proc.kill()
        self.proc.wait()


def captures(desk, watch, runs):
    """ms from the click to the overlay's toolbar seen, for 1 + runs captures from the strip."""
    out = []
    bx, by, bw, bh = desk.layout.button("capture")
    for _ in range(runs + 1):
        g = xenv.poll(desk.main_geometry, lambda g: g and g[3] == xenv.STRIP_H, timeout=20)
        if not g or g[3] != xenv.STRIP_H:
            raise xenv.HarnessError("the strip is not up: %r" % (g,))
        time.sleep(0.5)  # the strip settled, nothing else running
        desk.hover(g[0] + bx + bw // 2, g[1] + by + bh // 2)
        desk.down()
        time.sleep(0.05)
        t0 = time.monotonic_ns()
        desk.up()
        seen = watch.wait("seen", t0)
        out.append((seen - t0) / 1e6)
        time.sleep(0.3)
        sx, sy, sw, sh = desk.layout.button("stop")
        desk.click(sx + sw // 2, sy + sh // 2)
        watch.wait("unseen", seen)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--linux", required=True, help="a Linux build folder (build-perf)")
    ap.add_argument("--deploy", required=True, help="the deployed Windows build")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--only", choices=("linux", "windows-under-wine"))
    args = ap.parse_args()
    linux_bin = os.path.abspath(os.path.join(args.linux, "src", "app", "tessaron"))
    watcher = os.path.abspath(os.path.join(args.linux, "tests", "e2e", "tools", "x11_pixel_watch"))
    os.environ["TESSARON_BIN"] = linux_bin
    os.environ["TESSARON_WIN_DEPLOY"] = os.path.abspath(args.deploy)
    for path in (linux_bin, watcher):
        if not os.access(path, os.X_OK):
            sys.exit("wine_capture: %s not built" % path)

    desk = winenv.WineDesktop()
    results = {}
    try:
        desk.start()
        desk.set_background(xenv.picture((200, 220, 240), [(300, 200, 600, 400, (40, 40, 120))]))
        print("load before: %s" % loadavg(), flush=True)
        for name in ("linux", "windows-under-wine"):
            if args.only and name != args.only:
                continue
            if name == "linux":
                xenv.Desktop.start_app(desk)
            else:
                desk.start_app()
            watch = Watch(desk, watcher)
            try:
                results[name] = captures(desk, watch, args.runs)
            except xenv.HarnessError:
                desk.screenshot(os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                             "wine_capture-failed.png"))
                raise
            finally:
                watch.close()
            desk.click_button("exit")
            if desk.wait_app_exit(timeout=20) is None:
                raise xenv.HarnessError(name + ": E&XIT did not end the program")
            print("%-20s first %7.1f ms   median of the next %d: %7.1f ms   (%s)" % (
                name, results[name][0], args.runs, statistics.median(results[name][1:]),
                " ".join("%.0f" % v for v in results[name][1:])), flush=True)
        print("load after: %s" % loadavg())
        print("ratio (median, Windows build under Wine / Linux build): %.2f" % (
            statistics.median(results["windows-under-wine"][1:]) /
            statistics.median(results["linux"][1:])))
    finally:
        desk.close()


if __name__ == "__main__":
    main()
