#!/usr/bin/env python3
"""Writes the marking client's pictures (PNG and ICO) with the standard library only.

Run it from anywhere; it rewrites resources/marking/image/*.png and icon/*.ico. The pictures are
plain shapes in the program's colours: nine-grid borders, button state strips, icons.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "marking")

TEAL = 0x1FB5AB
DARK = 0x333333
GREY = 0x999999
RED = 0xE33D20
WHITE = 0xFFFFFF
LIGHT = 0xF2F2F2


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


def shade(value, factor):
    parts = [(value >> shift) & 0xFF for shift in (16, 8, 0)]
    parts = [max(0, min(255, int(p * factor))) for p in parts]
    return (parts[0] << 16) | (parts[1] << 8) | parts[2]


def frame(size, margin, edge, fill, shadow_alpha=0):
    """A nine-grid frame: a soft outer margin (shadow) around a bordered, filled middle."""
    def pixel(x, y):
        distance = min(x, y, size - 1 - x, size - 1 - y)
        if distance < margin - 1:
            return rgb(0x000000, shadow_alpha * (distance + 1) // margin)
        if distance == margin - 1:
            return rgb(edge)
        return rgb(fill)
    return png(size, size, pixel)


def states(width, height, colours, round_corners=True):
    """State pictures side by side: normal, hover, pushed, disabled."""
    def pixel(x, y):
        colour = colours[x // width]
        local = x % width
        corner = round_corners and (local in (0, width - 1)) and (y in (0, height - 1))
        return (0, 0, 0, 0) if corner else rgb(colour)
    return png(width * len(colours), height, pixel)


def button_states(base):
    return [base, shade(base, 1.1), shade(base, 0.85), GREY]


def glyph(size, colour, inside):
    """A transparent square with the pixels for which inside(x, y) holds in one colour."""
    return png(size, size, lambda x, y: rgb(colour) if inside(x, y) else (0, 0, 0, 0))


def cross(x, y, size):
    return abs(x - y) <= 1 or abs(x + y - (size - 1)) <= 1


def close_strip():
    size = 16
    colours = [GREY, RED, shade(RED, 0.8), LIGHT]

    def pixel(x, y):
        local = x % size
        inner = 3 <= local <= size - 4 and 3 <= y <= size - 4
        return rgb(colours[x // size]) if inner and cross(local, y, size) else (0, 0, 0, 0)
    return png(size * 4, size, pixel)


def minimize_strip():
    size = 16
    colours = [GREY, DARK, shade(DARK, 0.8), LIGHT]

    def pixel(x, y):
        local = x % size
        return rgb(colours[x // size]) if 3 <= local <= size - 4 and 7 <= y <= 8 else (0, 0, 0, 0)
    return png(size * 4, size, pixel)


def check_list():
    """Check box pictures: four unchecked states, then four checked ones, 14 x 14 each."""
    edges = [GREY, TEAL, shade(TEAL, 0.8), LIGHT]

    def pixel(x, y):
        state = x // 14
        local = x % 14
        if local in (0, 13) or y in (0, 13):
            return rgb(edges[state % 4])
        if state >= 4 and 3 <= local <= 10 and 3 <= y <= 10:
            return rgb(TEAL)
        return rgb(WHITE)
    return png(14 * 8, 14, pixel)


def triangle():
    return glyph(10, GREY, lambda x, y: 2 <= y <= 6 and abs(x - 4.5) <= (6 - y) + 0.5)


def success_mark():
    def inside(x, y):
        dx, dy = x - 31.5, y - 31.5
        ring = dx * dx + dy * dy <= 31 * 31
        tick = (abs(y - (x + 8)) <= 2 and 16 <= x <= 28) or (abs(y - (-x + 64)) <= 2 and 28 <= x <= 48)
        return ring and not tick
    return glyph(64, TEAL, inside)


def error_banner():
    return png(8, 28, lambda x, y: rgb(0xFDECEA) if 1 <= y <= 26 else rgb(RED))


def progress(colour):
    return png(8, 8, lambda x, y: rgb(colour))


def upload_files():
    def inside(x, y):
        body = 8 <= x <= 39 and 4 <= y <= 43
        fold = x + (43 - y) >= 76
        return body and not fold
    return glyph(48, TEAL, inside)


def ico(sizes):
    """An icon file with one 32-bit BMP image per size: a teal square with a white sheet."""
    images = []
    for size in sizes:
        pixels = bytearray()
        for y in reversed(range(size)):  # bottom-up rows
            for x in range(size):
                inner = size // 4 <= x < size - size // 4 and size // 5 <= y < size - size // 5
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
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("image/login_border.png", frame(30, 10, 0xD9D9D9, WHITE, 60))
    write("image/operation_border.png", frame(30, 10, 0xD9D9D9, WHITE, 60))
    write("image/btn_login.png", states(60, 36, button_states(TEAL)))
    write("image/btn_cancel_recognize.png", states(60, 30, button_states(GREY)))
    write("image/upload_finished_combination.png", states(60, 30, button_states(TEAL)))
    write("image/edit_bkg.png", frame(12, 1, 0xD9D9D9, WHITE))
    write("image/commbo_bkg.png", frame(12, 1, 0xD9D9D9, WHITE))
    write("image/triangle.png", triangle())
    write("image/checkList.png", check_list())
    write("image/bkg_login_error.png", error_banner())
    write("image/bkg_network_error.png", error_banner())
    write("image/minimize_combination.png", minimize_strip())
    write("image/close_combination.png", close_strip())
    write("image/upload_files.png", upload_files())
    write("image/process_bar_1.png", progress(0xE5E5E5))
    write("image/process_bar_2.png", progress(TEAL))
    write("image/upload_success.png", success_mark())
    write("icon/logo.ico", ico([16, 32, 48]))
