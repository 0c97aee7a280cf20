#!/usr/bin/env python3
"""Writes a Windows icon file (.ico) from the icon's XPM pictures, one image
per picture, so that Explorer and the task bar show the window's own icon.

    xpm2ico.py OUT.ico PICTURE.xpm...

Each image is a 32-bit DIB with the AND mask beside it: XPM's "None" is
transparent in both, and every other colour opaque.
"""

import re
import struct
import sys


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        lines = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    width, height, colours, per_pixel = (int(v) for v in lines[0].split()[:4])
    palette = {}
    for line in lines[1:1 + colours]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1] if "c" in rest else "None"
        if value.lower() == "none":
            palette[key] = None
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            palette[key] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
        else:
            raise ValueError(f"{path}: colour {value!r} is neither #RRGGBB nor None")
    rows = lines[1 + colours:1 + colours + height]
    if len(rows) != height or any(len(row) != width * per_pixel for row in rows):
        raise ValueError(f"{path}: the rows do not match {width}x{height}")
    pixels = [[palette[row[x * per_pixel:(x + 1) * per_pixel]] for x in range(width)]
              for row in rows]
    return width, height, pixels


def dib(width, height, pixels):
    # The header's height counts the colour rows and the mask's together;
    # both are stored bottom row first.
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = (width + 31) // 32 * 4
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel is None:
                colour += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = pixel
                colour += bytes((b, g, r, 0xFF))
        mask += bits
    return header + colour + mask


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: xpm2ico.py OUT.ico PICTURE.xpm...")
    images = []
    for path in sys.argv[2:]:
        width, height, pixels = read_xpm(path)
        if not (0 < width <= 256 and 0 < height <= 256):
            sys.exit(f"xpm2ico.py: {path} is {width}x{height}, more than an icon holds")
        images.append((width, height, dib(width, height, pixels)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for width, height, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
