#!/usr/bin/env python3
"""Draws the page's app icons (a road, a cube rolling down it, a fist) as PNG files, with nothing but
the standard library. Run it from this folder; the PNGs it writes are kept in the repository."""
import math
import struct
import zlib


def png(path, size, pixel):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(pixel(x / size, y / size))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def icon(u, v):
    # Sky to ground: deep blue at the top, near black at the bottom.
    c = mix((24, 40, 96), (8, 10, 22), v)
    # The road: a trapezoid from the horizon (v = 0.3) widening toward the bottom edge.
    if v > 0.3:
        half = 0.06 + (v - 0.3) / 0.7 * 0.42
        if abs(u - 0.5) < half:
            c = mix((70, 74, 92), (40, 42, 56), (v - 0.3) / 0.7)
            # Lane stripes.
            for k in (-1, 1):
                if abs(u - 0.5 - k * half / 3) < 0.004 + (v - 0.3) * 0.01:
                    c = (200, 200, 210)
    # The cube: a yellow face with a darker top, the game's yellow.
    if 0.36 < u < 0.64 and 0.36 < v < 0.62:
        c = (255, 235, 4)
        if v < 0.41:
            c = (200, 180, 0)
        if u > 0.6:
            c = (220, 200, 0)
    # A fist coming in from the lower right: a round white knuckle block.
    dx, dy = u - 0.7, v - 0.78
    if dx * dx / 0.02 + dy * dy / 0.012 < 1:
        c = (245, 245, 250)
        for k in range(4):
            kx = 0.62 + k * 0.05
            if abs(u - kx) < 0.004 and v < 0.8:
                c = (180, 180, 190)
    return c


for size in (192, 512):
    png("icon-%d.png" % size, size, icon)
