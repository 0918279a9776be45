#!/usr/bin/python3
"""The tests' known scene on the GNOME desktop: one undecorated GTK 3 window (native
Wayland) painted with solid blocks of known place, size and colour on grey, and a ticker
block whose colour changes every 50 ms, so that a frozen picture can be told from the one
before it.

    scene.py TITLE WIDTH HEIGHT [maximize]

Prints "ready" once the window has been drawn. BLOCKS is the table the tests read."""
import sys
import time

BACKGROUND = (120, 120, 120)
BLOCKS = {  # name: (x, y, w, h, colour), from the window's top-left corner
    "red": (300, 300, 200, 120, (200, 30, 40)),
    "green": (800, 500, 150, 150, (20, 180, 60)),
    "blue": (1200, 250, 333, 77, (30, 60, 220)),
    "line": (1000, 560, 1, 100, (0, 0, 0)),
}
TICKER = (1500, 500, 100, 100)
TICK_S = 0.05


def ticker_colour(n):
    """The ticker's colour at step n: no two of a few hundred steps in a row alike."""
    return ((n * 53) % 200 + 40, (n * 97) % 200 + 40, (n // 200) % 200 + 40)


def main(title, width, height, mode=None):
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    win = Gtk.Window(title=title)
    win.set_decorated(False)
    win.set_default_size(width, height)
    area = Gtk.DrawingArea()
    drawn = [False]

    def draw(_w, cr):
        cr.set_antialias(0)  # CAIRO_ANTIALIAS_NONE: exact pixels
        cr.set_source_rgb(*(c / 255 for c in BACKGROUND))
        cr.paint()
        for x, y, w, h, c in BLOCKS.values():
            cr.set_source_rgb(*(v / 255 for v in c))
            cr.rectangle(x, y, w, h)
            cr.fill()
        cr.set_source_rgb(*(v / 255 for v in ticker_colour(int(time.monotonic() / TICK_S))))
        cr.rectangle(*TICKER)
        cr.fill()
        if not drawn[0]:
            drawn[0] = True
            print("ready", flush=True)
        return False

    area.connect("draw", draw)
    win.add(area)
    win.connect("destroy", Gtk.main_quit)
    GLib.timeout_add(int(TICK_S * 1000), lambda: area.queue_draw_area(*TICKER) or True)
    win.show_all()
    if mode == "maximize":
        win.maximize()
    Gtk.main()


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:])
