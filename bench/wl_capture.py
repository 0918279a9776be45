#!/usr/bin/python3
"""Reading the screen on Wayland: the program's two readers against grim, on headless sway
at 3840x2160 (output scale 2), all in one run.

    /usr/bin/python3 bench/wl_capture.py --build build-perf [--runs 5] [--captures 6]

Each run starts wl_capture_probe once per reader and reads the screen --captures times in
that process (the first read of a process is given apart: the portal starts its services
then), then times grim writing the same screen as a whole process, PNG (grim's default,
what xdg-desktop-portal-wlr runs) and PPM. For the portal the probe also gives the portal's
own answer (from the Screenshot call to the Response) and our parts after it (read and
delete the file, decode the PNG, convert into the raster). Medians over all runs; needs root or a user that may run
sway (tests/e2e/wlenv.py), sway, grim and the portal packages."""

import argparse
import json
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--captures", type=int, default=6)
    ap.add_argument("--json")
    a = ap.parse_args()

    desk = wlenv.Desktop(1920, 1080, 2)
    try:
        picture = gradient_picture(3840, 2160)
        desk.start(wallpaper=picture, portal=True)
        desk.wait_for_wallpaper(picture.getpixel((0, 0)))
        probe = os.path.join(desk.work, "wl_capture_probe")
        shutil.copy(os.path.join(a.build, "tests", "e2e", "tools", "wl_capture_probe"), probe)
        os.chmod(probe, 0o755)
        cols = {k: [] for k in ("sc_first", "sc", "sc_process", "portal_first", "portal",
                                "portal_process", "answer", "file", "decode", "convert", "grim_png",
                                "grim_ppm")}

        def timed(argv):
            t0 = time.monotonic()
            r = desk.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            ms = (time.monotonic() - t0) * 1000
            if r.returncode:
                sys.exit("%s: %s\nthe bus said:\n%s" % (os.path.basename(argv[0]),
                                                     r.stderr.decode(errors="replace"),
                                                     desk.bus_log_tail()))
            return ms, r.stdout

        for _ in range(a.runs):
            for source, key in (("screencopy", "sc"), ("portal", "portal")):
                ms, out = timed([probe, "--source", source, "--repeat", str(a.captures)])
                rep = json.loads(out)
                assert rep["source"] == source and rep["width"] == 3840, rep
                cols[key + "_process"].append(ms)
                cols[key + "_first"].append(rep["read_ms"][0])
                cols[key] += rep["read_ms"][1:]
                if source == "portal":
                    for k in ("answer", "file", "decode", "convert"):
                        cols[k] += rep[k + "_ms"][1:]
            for fmt in ("png", "ppm"):
                path = os.path.join(desk.work, "grim." + fmt)
                cols["grim_" + fmt].append(timed(["grim", "-t", fmt, path])[0])
                os.unlink(path)
    finally:
        desk.close()

    med = {k: statistics.median(v) for k, v in cols.items()}
    # Per capture, then the median: a sum of medians is no capture's time.
    per = list(zip(cols["portal"], cols["answer"], cols["file"], cols["decode"],
                   cols["convert"]))
    portal_vs_answer = statistics.median(p / (an + de) for p, an, _, de, _ in per)
    unaccounted = statistics.median(p - an - f - de - c for p, an, f, de, c in per)
    rows = [
        ("screencopy reader, per capture (2nd onwards)", med["sc"],
         "grim, whole process, PNG", med["grim_png"]),
        ("screencopy reader, per capture (2nd onwards)", med["sc"],
         "grim, whole process, PPM", med["grim_ppm"]),
        ("portal reader, per capture (2nd onwards)", med["portal"],
         "portal's answer + one PNG decode (ratio: median of each capture's)",
         med["answer"] + med["decode"], portal_vs_answer),
        ("portal reader, per capture (2nd onwards)", med["portal"],
         "grim, whole process, PNG", med["grim_png"]),
        ("portal's own answer (call to Response)", med["answer"], "", None),
        ("our part: read and delete the file", med["file"], "", None),
        ("our part: decode the PNG", med["decode"], "", None),
        ("our part: convert into the raster", med["convert"], "", None),
        ("the rest of a portal capture (D-Bus, waiting)", unaccounted, "", None),
        ("first capture of a process: screencopy", med["sc_first"], "", None),
        ("first capture of a process: portal", med["portal_first"], "", None),
        ("probe process, screencopy, %d captures" % a.captures, med["sc_process"], "", None),
        ("probe process, portal, %d captures" % a.captures, med["portal_process"], "", None),
    ]
    print("| Figure | Median | Beside, same run | Median | Ratio |")
    print("|---|---|---|---|---|")
    for row in rows:
        name, v, other, ov = row[:4]
        ratio = row[4] if len(row) > 4 else (v / ov if ov else None)
        if ov is None:
            print("| %s | %.1f ms | | | |" % (name, v))
        else:
            print("| %s | %.1f ms | %s | %.1f ms | %.2f |" % (name, v, other, ov, ratio))
    print("\n(%d runs x %d captures; n = %s)" % (a.runs, a.captures,
                                                ", ".join("%s %d" % (k, len(v))
                                                          for k, v in cols.items())))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"medians_ms": med, "samples_ms": cols,
                       "portal_vs_answer_plus_decode": portal_vs_answer}, f, indent=1)


if __name__ == "__main__":
    main()
