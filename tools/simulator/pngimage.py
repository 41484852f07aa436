"""Small generated PNG pictures: the default user's photo, and the writer the other pictures use."""

import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(width, height, pixels, alpha=False, level=9):
    """A PNG of width x height pixels (bytes, rows top-down): RGB, or RGBA with alpha."""
    step = width * (4 if alpha else 3)
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type "none"
        rows.extend(pixels[y * step:(y + 1) * step])
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(bytes(rows), level)) + _chunk(b"IEND", b""))


def avatar_png(size=96):
    """An RGB picture: a light background with a blue disc and a paler head shape."""
    centre = size / 2.0
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - centre, y + 0.5 - centre
            if dx * dx + (dy + size * 0.12) ** 2 < (size * 0.17) ** 2:
                pixel = (236, 242, 250)
            elif dx * dx + (dy - size * 0.32) ** 2 < (size * 0.3) ** 2 and dy > 0:
                pixel = (236, 242, 250)
            elif dx * dx + dy * dy < (size * 0.48) ** 2:
                pixel = (52, 120, 210)
            else:
                pixel = (255, 255, 255)
            pixels.extend(pixel)
    return encode_png(size, size, pixels)
