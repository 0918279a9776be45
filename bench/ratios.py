#!/usr/bin/env python3
"""Per-operation times and the ratios the targets are stated in, from core_bench JSON.

    core_bench --benchmark_format=json > out.json && python3 bench/ratios.py out.json
"""
import json
import sys


def main(path):
    data = json.load(open(path))
    # With --benchmark_repetitions the median is used; CPU time, so that other load on
    # the machine (which stretches wall time) does not count.
    t, real = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "iteration" and name in t and "repetitions" in b:
            continue
        unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        t[name] = b["cpu_time"] * unit  # microseconds per operation
        real[name] = b["real_time"] * unit
    for name, us in t.items():
        print(f"{name:45s} {us:10.1f} us cpu {real[name]:10.1f} us real")
    print()

    def ratio(label, a, b):
        if a in t and b in t:
            print(f"{label:60s} {t[a] / t[b]:6.2f}")

    for size in ("3840/2160", "1920/1080"):
        ratio(f"Detect plain / frame read ({size})", f"BM_DetectFullScreenPlain/{size}",
              f"BM_FrameRead/{size}")
        ratio(f"Tint full screen / frame memcpy ({size})", f"BM_TintFullScreen/{size}",
              f"BM_FrameMemcpy/{size}")
        ratio(f"makeTransparent / frame read ({size})",
              f"BM_MakeTransparentFullScreen/{size}", f"BM_FrameRead/{size}")
    for op in ("BM_MeasureMove", "BM_HandleDragMove", "BM_MultiObjectMeasureMove",
               "BM_MagnifierMove", "BM_FrameMemcpy"):
        ratio(f"{op} 4K / 1080p", f"{op}/3840/2160", f"{op}/1920/1080")


if __name__ == "__main__":
    main(sys.argv[1])
