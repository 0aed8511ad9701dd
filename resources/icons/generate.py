#!/usr/bin/env python3
"""Draws the application icon (a gold coin bearing a euro sign on a green tile) at every
size the program file carries, as 32-bit RGBA PNG files. Standard library only, so that the
pictures can be redrawn on any machine: python3 generate.py (writes next to this script)."""

import math
import os
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
SUPERSAMPLE = 4


def png(width, height, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def inside_rounded_square(x, y, radius):
    # The tile spans 0.04 .. 0.96 of the unit square.
    lo, hi = 0.04 + radius, 0.96 - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """Colour of the picture at (x, y) of the unit square, or None where it is transparent."""
    if not inside_rounded_square(x, y, 0.18):
        return None
    # Tile: green, a little lighter at the top.
    shade = 1.0 - 0.25 * y
    colour = (int(30 * shade), int(140 * shade), int(80 * shade))
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if r <= 0.38:
        colour = (170, 120, 20)          # coin rim
        if r <= 0.33:
            colour = (245, 195, 50)      # coin face
            # Euro sign: an open ring and two bars, in the rim's colour.
            angle = math.degrees(math.atan2(-dy, dx))
            ring = 0.17 <= r <= 0.235 and not (-40.0 < angle < 40.0)
            bar = (-0.25 <= dx <= 0.07) and (abs(dy + 0.055) <= 0.025 or abs(dy - 0.055) <= 0.025)
            if ring or bar:
                colour = (150, 100, 10)
    return colour


def draw(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            red = green = blue = covered = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        red += c[0]
                        green += c[1]
                        blue += c[2]
                        covered += 1
            if covered:
                row += bytes((red // covered, green // covered, blue // covered, 255 * covered // (n * n)))
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(row)
    return png(size, size, rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        with open(os.path.join(here, "brelo-money-%d.png" % size), "wb") as out:
            out.write(draw(size))


if __name__ == "__main__":
    main()
