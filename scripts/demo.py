"""The walkthrough: the real program on a virtual screen (Xvfb + openbox) showing a mock
web page, driven with xdotool through each tool. Every step is checked (clipboard, screen,
saved file) and photographed; the first step that does not show what it should ends the
run with status 1. Started by scripts/demo, which builds the program first."""

import argparse
import os
import shutil
import sys
import time

from PIL import Image, ImageChops, ImageDraw, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import xenv  # noqa: E402

W, H = xenv.SCREEN_W, xenv.SCREEN_H
LINE = (0, 0, 255)  # the default line colour: crosshair, handles

PAGE = (244, 246, 248)
NAVY = (30, 42, 58)
ORANGE = (249, 115, 22)
HERO = (219, 234, 254)
GREY = (148, 163, 184)
GREEN = (22, 163, 74)
LAVENDER = (237, 233, 254)
CARDS = [((80, 530, 540, 800), (253, 230, 138), "Typography"),
         ((600, 530, 1060, 800), (187, 247, 208), "Colour"),
         ((1120, 530, 1580, 800), (254, 202, 202), "Spacing")]
BUTTON = (120, 390, 340, 446)
BADGE_CARD = (1300, 168, 1840, 478)
BADGE_CENTRE, BADGE_R = (1570, 323), 90

MEASURE_AT = (470, 760)  # the yellow card, below and right of its text
DETECT_DRAG = (1440, 200, 1700, 450)  # around the badge, corners on the lavender card
HANDLE_MOVE = (24, 12)
PICK_AT = (132, 418)  # the button's green, left of its label
ZOOM_AT = (168, 418)  # the start of the button's label


def font(size, bold=False):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    try:
        return ImageFont.truetype("/usr/share/fonts/truetype/dejavu/" + name, size)
    except OSError:
        return ImageFont.load_default()


def make_page():
    """A designer's mock-up of a web page: header with a logo, hero with a button, a badge
    on a side card, three feature cards, a footer. Nothing but plain page above row 48,
    where the strip and the overlay's toolbar sit."""
    img = Image.new("RGB", (W, H), PAGE)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 48, W - 1, 127), fill=NAVY)
    d.regular_polygon((108, 88, 28), 6, fill=ORANGE)
    d.regular_polygon((108, 88, 12), 6, fill=NAVY)
    d.text((152, 70), "Northwind", font=font(30, True), fill=(255, 255, 255))
    for i, item in enumerate(("Work", "Studio", "Journal", "Contact")):
        d.text((1380 + i * 120, 76), item, font=font(22), fill=(203, 213, 225))

    d.rectangle((80, 168, 1239, 477), fill=HERO)
    d.text((120, 196), "Design that measures up", font=font(46, True), fill=NAVY)
    for i, width in enumerate((700, 640, 560)):
        d.rectangle((120, 280 + 26 * i, 120 + width - 1, 293 + 26 * i), fill=GREY)
    d.rounded_rectangle((BUTTON[0], BUTTON[1], BUTTON[2] - 1, BUTTON[3] - 1), 10, fill=GREEN)
    d.text((166, 403), "Get started", font=font(24, True), fill=(255, 255, 255))

    d.rectangle((BADGE_CARD[0], BADGE_CARD[1], BADGE_CARD[2] - 1, BADGE_CARD[3] - 1),
                fill=LAVENDER)
    cx, cy = BADGE_CENTRE
    r = BADGE_R
    d.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], fill=ORANGE)
    d.ellipse((cx - 40, cy - 40, cx + 40, cy + 40), fill=NAVY)
    d.polygon([(cx - 14, cy - 22), (cx + 24, cy), (cx - 14, cy + 22)], fill=(255, 255, 255))

    for (l, t, rr, b), colour, title in CARDS:
        d.rectangle((l, t, rr - 1, b - 1), fill=colour)
        d.text((l + 30, t + 26), title, font=font(30, True), fill=NAVY)
        d.rectangle((l + 30, t + 84, l + 329, t + 95), fill=NAVY)
        d.rectangle((l + 30, t + 108, l + 289, t + 119), fill=NAVY)

    d.rectangle((0, 1000, W - 1, H - 1), fill=NAVY)
    d.text((80, 1026), "Northwind Studio  -  a mock-up to measure", font=font(20),
           fill=(203, 213, 225))
    return img


PAGE_IMG = make_page()


# ------------------------------------------------------------------ expectations
# Worked out from the picture itself, so that a change to the mock-up cannot leave the
# checks behind.

def run_through(img, x, y):
    """(width, height) of the runs of exactly the colour at (x, y) through it."""
    px = img.load()
    c = px[x, y]
    left = right = x
    while left > 0 and px[left - 1, y] == c:
        left -= 1
    while right < img.width - 1 and px[right + 1, y] == c:
        right += 1
    top = bottom = y
    while top > 0 and px[x, top - 1] == c:
        top -= 1
    while bottom < img.height - 1 and px[x, bottom + 1] == c:
        bottom += 1
    return right - left + 1, bottom - top + 1


def object_box(img, drag):
    """(left, top, right, bottom) of the pixels in the dragged rectangle that differ from
    its top-left corner."""
    region = img.crop(drag)
    plain = Image.new("RGB", region.size, region.getpixel((0, 0)))
    l, t, r, b = ImageChops.difference(region, plain).getbbox()
    return drag[0] + l, drag[1] + t, drag[0] + r, drag[1] + b


def rect_size(r):
    return r[2] - r[0], r[3] - r[1]


def size_text(w, h):
    return "width: %dpx;\r\nheight: %dpx;\r\n" % (w, h)


# ------------------------------------------------------------------ the run


class StepFailed(Exception):
    pass


class Walkthrough:
    def __init__(self, out, width):
        self.out = out
        self.width = width
        self.desk = xenv.Desktop()
        self.step_no = 0
        self.current = None
        self.shots = []

    def step(self, name, caption):
        self.step_no += 1
        self.current = name
        print("[%d] %s" % (self.step_no, caption), flush=True)

    def check(self, ok, what, seen=""):
        """`what` is what the step should show; `seen`, what there was instead."""
        if not ok:
            self.desk.screenshot(os.path.join(self.out, "failed-%s.png" % self.current))
            raise StepFailed("%s: expected %s%s" % (self.current, what,
                                                     "; got " + seen if seen else ""))
        print("    ok: " + what, flush=True)

    def photo(self, shot=None):
        shot = shot or self.desk.screenshot()
        name = "%02d-%s.png" % (self.step_no, self.current)
        if self.width and shot.width > self.width:
            shot = shot.resize((self.width, shot.height * self.width // shot.width),
                               Image.LANCZOS)
        shot.save(os.path.join(self.out, name), optimize=True)
        self.shots.append(name)
        print("    -> " + os.path.join(self.out, name), flush=True)

    def run(self):
        d = self.desk
        d.start()
        d.set_background(PAGE_IMG)
        d.start_app()

        self.step("strip", "The toolbar docks at the top of the screen")
        strip = (xenv.STRIP_LEFT, 0, xenv.STRIP_W, xenv.STRIP_H)
        g = d.wait_main_geometry(strip)
        self.check(g == strip, "FormMain as the %dx%d strip at the top"
                   % (xenv.STRIP_W, xenv.STRIP_H), "FormMain at %r" % (g,))
        self.photo()

        self.step("capture", "Capture Screen freezes the screen into the overlay")
        try:
            shot = d.capture()
        except xenv.HarnessError as e:
            self.check(False, "the full-screen overlay", str(e))
        below = (0, 40, W, H)
        self.check(not xenv.diff_points(shot, PAGE_IMG, below, 1),
                   "the overlay shows the page as it was, under the red toolbar")
        self.photo(shot)

        self.step("measure", "Measure: hover over a panel, click to copy its size")
        d.click_button("measure")
        d.set_clipboard("-")
        x, y = MEASURE_AT
        d.hover(x, y)
        d.click(x, y)
        want = size_text(*run_through(PAGE_IMG, x, y))
        got = d.wait_clipboard(want)
        self.check(got == want, "clipboard %r" % want, repr(got))
        shot = d.wait_screen(lambda s: s.getpixel((x - 40, y)) == LINE)
        self.check(shot.getpixel((x - 40, y)) == LINE, "the crosshair runs across the panel")
        self.photo(shot)

        self.step("detect", "Detect Object: drag around the badge")
        d.click_button("detect")
        d.set_clipboard("-")
        d.drag(*DETECT_DRAG)
        left, top, right, bottom = object_box(PAGE_IMG, DETECT_DRAG)
        want = size_text(right - left, bottom - top)
        got = d.wait_clipboard(want)
        self.check(got == want, "clipboard %r" % want, repr(got))
        hx, hy = right + 10, bottom + 10  # inside the bottom-right handle
        shot = d.wait_screen(lambda s: s.getpixel((hx, hy)) == LINE)
        self.check(shot.getpixel((hx, hy)) == LINE, "a handle at the badge's bottom-right")
        self.photo(shot)

        self.step("handles", "Drag the handle to take in a margin")
        d.drag(hx, hy, hx + HANDLE_MOVE[0], hy + HANDLE_MOVE[1])
        right, bottom = right + HANDLE_MOVE[0], bottom + HANDLE_MOVE[1]
        nx, ny = right + 10, bottom + 10
        shot = d.wait_screen(lambda s: s.getpixel((nx, ny)) == LINE and
                             s.getpixel((hx, hy)) != LINE)
        self.check(shot.getpixel((nx, ny)) == LINE and shot.getpixel((hx, hy)) != LINE,
                   "the handle moved by %r" % (HANDLE_MOVE,))
        self.photo(shot)

        self.step("save", "Save Object: the file dialog, a name, Return")
        saved_dir = d.folder("saved")
        saved = os.path.join(saved_dir, "badge.png")
        d.click(right - 60, bottom + 42)  # "Save Object 1", under the rectangle
        dialog = d.window("Save As", timeout=10)
        self.check(dialog is not None, "the Save As dialog is open")
        focused = xenv.poll(d.active_window, lambda w: w == dialog, timeout=5)
        self.check(focused == dialog, "the dialog has the keyboard")
        d.type_text(saved)
        time.sleep(0.3)
        self.photo()
        d.key("Return")
        gone = xenv.poll(lambda: d.window("Save As", timeout=0), lambda w: w is None)
        self.check(gone is None, "the dialog closed")
        self.check(xenv.poll(lambda: os.path.exists(saved), timeout=10),
                   "%s was written" % saved)
        cut = Image.open(saved)
        cut.load()
        rect = (left, top, right, bottom)
        self.check(cut.size == (right - left, bottom - top) and
                   not xenv.diff_points(cut.convert("RGB"), PAGE_IMG.crop(rect), limit=1),
                   "the file to hold the badge and its margin, %dx%d" % rect_size(rect),
                   "%dx%d, first differences %r" % (cut.size + (xenv.diff_points(
                       cut.convert("RGB"), PAGE_IMG.crop(rect), limit=3),)))
        shutil.copyfile(saved, os.path.join(self.out, "%02d-saved-object.png" % self.step_no))

        self.step("color-pick", "Color Pick: click copies #RRGGBB; Shift on release magnifies")
        d.click_button("color")
        d.set_clipboard("-")
        d.click(*PICK_AT)
        want = "#%02X%02X%02X" % PAGE_IMG.getpixel(PICK_AT)
        got = d.wait_clipboard(want)
        self.check(got == want, "clipboard %r" % want, repr(got))
        X, Y = ZOOM_AT
        d.hover(X, Y)
        d.keydown("shift")
        try:
            d.down()
            d.up()
        finally:
            d.keyup("shift")

        def magnified(s):  # each source pixel around (X, Y) as a 10x10 block
            return all(set(s.crop((X - 100 + 10 * i, Y - 100 + 10 * j,
                                   X - 90 + 10 * i, Y - 90 + 10 * j)).getdata()) ==
                       {PAGE_IMG.getpixel((X - 10 + i, Y - 10 + j))}
                       for j in range(20) for i in range(20))

        shot = d.wait_screen(magnified)
        self.check(magnified(shot), "the 10x magnifier shows the button's label")
        self.photo(shot)

        self.step("exit", "E&XIT ends the program")
        d.click_button("stop")
        d.wait_main_geometry(strip)
        d.click_button("exit")
        status = d.wait_app_exit(timeout=10)
        self.check(status == 0, "the program to end with status 0", repr(status))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--bin", required=True, help="the tessaron program to show")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "walkthrough"),
                    help="folder for the screenshots (default: docs/walkthrough)")
    ap.add_argument("--width", type=int, default=960,
                    help="scale screenshots down to this width (0: full size)")
    args = ap.parse_args()
    os.environ["TESSARON_BIN"] = os.path.abspath(args.bin)
    os.makedirs(args.out, exist_ok=True)
    w = Walkthrough(args.out, args.width)
    try:
        w.run()
    except (StepFailed, xenv.HarnessError) as e:
        print("walkthrough FAILED at %s\nprogram output:\n%s" % (e, w.desk.app_output()),
              file=sys.stderr)
        return 1
    finally:
        w.desk.close()
    print("walkthrough done: %d screenshots in %s" % (len(w.shots), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
