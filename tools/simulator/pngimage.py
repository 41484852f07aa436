"""A small generated PNG picture, served as the default user's photo."""

import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def avatar_png(size=96):
    """An RGB picture: a light background with a blue disc and a paler head shape."""
    centre = size / 2.0
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter type "none"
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
            rows.extend(pixel)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + _chunk(b"IEND", b""))
