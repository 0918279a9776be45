"""Decodes an image with PIL (a decoder that is not ours) for the imageio tests.

Prints one JSON object: format, mode, size [w, h], for JPEG the quantisation tables, and
unless --no-pixels the pixels as [r, g, b, a] in row-major order.
"""
import json
import sys

from PIL import Image


def main():
    path = sys.argv[1]
    with Image.open(path) as im:
        im.load()
        out = {"format": im.format, "mode": im.mode, "size": list(im.size)}
        if im.format == "JPEG":
            out["quantization"] = {str(k): list(v) for k, v in im.quantization.items()}
        if "--no-pixels" not in sys.argv[2:]:
            out["pixels"] = [list(p) for p in im.convert("RGBA").getdata()]
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
