#!/usr/bin/env python3
"""Writes the kit tests' pictures (PNG and ICO) with the standard library only.

Run it from anywhere; it rewrites image/*.png and icon/*.ico next to itself. The colours are
part of the tests: they look for them at control centres.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def rgb(value, alpha=255):
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, alpha)


# Button states side by side: normal, hover, pushed, disabled; a dark frame around each.
BUTTON_STATES = [0x3366CC, 0x33AA55, 0xCC3333, 0x999999]
BUTTON_W, BUTTON_H = 40, 24


def button_pixel(x, y):
    state = x // BUTTON_W
    local = x % BUTTON_W
    if local in (0, BUTTON_W - 1) or y in (0, BUTTON_H - 1):
        return rgb(0x202020)
    return rgb(BUTTON_STATES[state])


# Nine-grid border, 27 x 27 with 9-pixel margins: orange corners, blue edges, cream middle.
def border_pixel(x, y):
    edge_x = x < 9 or x >= 18
    edge_y = y < 9 or y >= 18
    if edge_x and edge_y:
        return rgb(0xE07020)
    if edge_x or edge_y:
        return rgb(0x2050A0)
    return rgb(0xF8F8F0)


# Check box, 8 states of 14 x 14: unchecked (white boxes) then checked (filled boxes); the
# frame colour tells normal, hover, pushed, disabled apart.
CHECK_FRAMES = [0x808080, 0x0078D7, 0x005499, 0xC0C0C0]


def check_pixel(x, y):
    state = x // 14
    local = x % 14
    frame = CHECK_FRAMES[state % 4]
    if local in (0, 13) or y in (0, 13):
        return rgb(frame)
    if state >= 4 and 3 <= local <= 10 and 3 <= y <= 10:
        return rgb(0x1FB5AB)
    return rgb(0xFFFFFF)


# A round badge with a transparent outside.
def badge_pixel(x, y):
    dx, dy = x - 11.5, y - 11.5
    if dx * dx + dy * dy > 11.5 * 11.5:
        return (0, 0, 0, 0)
    return rgb(0x1FB5AB)


def ico(sizes):
    """An icon file with one 32-bit BMP image per size: a teal square with a white centre."""
    images = []
    for size in sizes:
        pixels = bytearray()
        for y in reversed(range(size)):  # bottom-up rows
            for x in range(size):
                inner = size // 4 <= x < size - size // 4 and size // 4 <= y < size - size // 4
                r, g, b = (255, 255, 255) if inner else (0x1F, 0xB5, 0xAB)
                pixels.extend((b, g, r, 255))
        mask_row = ((size + 31) // 32) * 4
        mask = bytes(mask_row * size)
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        images.append(header + bytes(pixels) + mask)
    directory = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    entries = b""
    for size, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(images)


def write(relative, data):
    path = os.path.join(HERE, relative)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("image/btn_states.png", png(BUTTON_W * 4, BUTTON_H, button_pixel))
    write("image/border9.png", png(27, 27, border_pixel))
    write("image/check.png", png(14 * 8, 14, check_pixel))
    write("image/badge.png", png(24, 24, badge_pixel))
    write("icon/logo.ico", ico([16, 32]))
