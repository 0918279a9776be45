"""The installed program (TESSARON_BIN, /usr/bin/tessaron from the package) on a private
Xvfb + openbox: the strip docks 1110x32 at the top, a screenshot is written, E&XIT ends it
with status 0. Run by scripts/package-check; exits 1 when any of that does not happen."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))
import xenv  # noqa: E402

BACKGROUND = (46, 52, 64)
STRIP_COLOR = (255, 89, 89)  # the bar's own colour when no overlay is up


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--shot", required=True, help="PNG file for the screenshot")
    args = ap.parse_args()
    desk = xenv.Desktop()
    problems = []
    try:
        desk.start()
        desk.set_background(xenv.picture(BACKGROUND))
        desk.start_app()
        strip = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, xenv.STRIP_H)
        g = desk.wait_main_geometry(strip)
        if g != strip:
            problems.append("FormMain is at %r, expected the strip %r" % (g, strip))
        shot = desk.screenshot(args.shot)
        print("    screenshot: " + args.shot)
        if shot.getpixel((xenv.STRIP_LEFT + 2, 1)) != STRIP_COLOR:
            problems.append("the strip's colour is %r" % (shot.getpixel((xenv.STRIP_LEFT + 2, 1)),))
        if g:
            # E&XIT, by its place in the window: x + 676 + 37, y + 15.
            desk.click(g[0] + 676 + 37, g[1] + 15)
            status = desk.wait_app_exit(timeout=10)
            if status != 0:
                problems.append("E&XIT left status %r" % status)
    except xenv.HarnessError as e:
        problems.append(str(e))
    finally:
        output = desk.app_output()
        desk.close()
    if problems:
        print("\n".join(["    " + p for p in problems] + ["program output:", output]),
              file=sys.stderr)
        return 1
    print("    ok: docked %dx%d at the top, E&XIT ends it with status 0"
          % (xenv.STRIP_W, xenv.STRIP_H))
    return 0


if __name__ == "__main__":
    sys.exit(main())
