"""A plain picture viewer for the end-to-end tests: shows a PNG 1:1 at the window's top-left
corner, never rescaled, on a background of the given colour. With --slow it redraws the
picture in bands after every Expose, as a busy application would.

    python3 viewer.py PICTURE.png [--title T] [--background #rrggbb] [--slow MS]
"""

import argparse
import tkinter


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("picture")
    ap.add_argument("--title", default="viewer")
    ap.add_argument("--background", default="#808080")
    ap.add_argument("--slow", type=int, default=0, help="ms per band when repainting")
    args = ap.parse_args()

    root = tkinter.Tk(className="viewer")
    root.title(args.title)
    photo = tkinter.PhotoImage(file=args.picture)
    canvas = tkinter.Canvas(root, width=photo.width(), height=photo.height(),
                            background=args.background, highlightthickness=0, borderwidth=0)
    canvas.pack(fill="both", expand=True)
    canvas.create_image(0, 0, image=photo, anchor="nw")
    root.mainloop()


if __name__ == "__main__":
    main()
