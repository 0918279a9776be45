#!/usr/bin/python3
"""The tests' known scene on the GNOME desktop: one undecorated GTK 3 window (native
Wayland) painted with solid blocks of known place, size and colour on grey, and a ticker
block whose colour changes every 50 ms, so that a frozen picture can be told from the one
before it.

    scene.py TITLE WIDTH HEIGHT [maximize]

Sizes and places in device pixels, at the monitor's scale: on a monitor at scale 2 the
window is WIDTH/2 by HEIGHT/2 logical pixels and paints each device pixel itself, so that a
block at an odd place and of an odd size is no whole logical pixel (a picture resampled
anywhere on its way to the program loses its edges). Prints "ready" once the window has
been drawn at the monitor's scale. BLOCKS is the table the tests read."""
import sys
import time

BACKGROUND = (120, 120, 120)
BLOCKS = {  # name: (x, y, w, h, colour), from the window's top-left corner; odd on purpose
    "red": (301, 301, 201, 121, (200, 30, 40)),
    "green": (801, 501, 151, 151, (20, 180, 60)),
    "blue": (1201, 251, 333, 77, (30, 60, 220)),
    "line": (1001, 561, 1, 101, (0, 0, 0)),
}
TICKER = (1500, 500, 100, 100)
TICK_S = 0.05


def ticker_colour(n):
    """The ticker's colour at step n: no two of a few hundred steps in a row alike."""
    return ((n * 53) % 200 + 40, (n * 97) % 200 + 40, (n // 200) % 200 + 40)


def main(title, width, height, mode=None):
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, GLib, Gtk

    scale = Gdk.Display.get_default().get_monitor(0).get_scale_factor()
    win = Gtk.Window(title=title)
    win.set_decorated(False)
    win.set_default_size(width // scale, height // scale)
    area = Gtk.DrawingArea()
    drawn = [False]

    def draw(widget, cr):
        # Device pixels: the window's buffer is `widget scale` times its logical size.
        s = widget.get_scale_factor()
        cr.scale(1 / s, 1 / s)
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
        if not drawn[0] and s == scale:
            drawn[0] = True
            print("ready", flush=True)
        return False

    area.connect("draw", draw)
    win.add(area)
    win.connect("destroy", Gtk.main_quit)
    tx, ty, tw, th = TICKER
    ticker = (tx // scale, ty // scale, -(-tw // scale) + 1, -(-th // scale) + 1)  # logical
    GLib.timeout_add(int(TICK_S * 1000), lambda: area.queue_draw_area(*ticker) or True)
    win.show_all()
    if mode == "maximize":
        win.maximize()
    Gtk.main()


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:])
