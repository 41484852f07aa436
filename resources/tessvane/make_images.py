#!/usr/bin/env python3
"""Writes the label client's pictures (PNG and ICO) with the standard library only.

Run it from anywhere; it rewrites resources/tessvane/image/*.png and icon/*.ico. It draws with the
marking client's picture helpers, so both programs share their shapes and colours.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import make_marking_images as pictures  # noqa: E402
from make_marking_images import TEAL, WHITE, cross, frame, glyph, png, rgb  # noqa: E402


def write(relative, data):
    path = os.path.join(HERE, relative)
    with open(path, "wb") as f:
        f.write(data)


def logo():
    """A white sheet with a teal QR-like pattern, on the teal header."""
    def pixel(x, y):
        if not (2 <= x <= 25 and 2 <= y <= 25):
            return (0, 0, 0, 0)
        cell = ((x - 2) // 4, (y - 2) // 4)
        finder = cell[0] in (0, 1) and cell[1] in (0, 1)
        dark = finder or (cell[0] * 7 + cell[1] * 3) % 5 in (0, 2)
        return rgb(TEAL) if dark and 4 <= x <= 23 and 4 <= y <= 23 else rgb(WHITE)
    return png(28, 28, pixel)


def printer_mark():
    """A printer with a label coming out of it."""
    def inside(x, y):
        body = 8 <= x <= 55 and 22 <= y <= 44
        slot = 16 <= x <= 47 and 36 <= y <= 38
        paper_in = 16 <= x <= 47 and 8 <= y <= 21 and (x in (16, 47) or y == 8)
        label = 18 <= x <= 45 and 46 <= y <= 58 and (x in (18, 45) or y == 58 or (y - 46) % 4 == 0)
        return (body and not slot) or paper_in or label
    return glyph(64, TEAL, inside)


if __name__ == "__main__":
    write("image/qrcode_border.png", frame(30, 5, 0xD9D9D9, WHITE, 60))
    write("image/ombi_logo.png", logo())
    write("image/close_combination.png",
          pictures.header_glyph_strip(lambda x, y: 3 <= x <= 12 and 3 <= y <= 12 and cross(x, y, 16)))
    write("image/minimize_combination.png", pictures.header_glyph_strip(lambda x, y: 3 <= x <= 12 and 7 <= y <= 8))
    write("image/head.png", pictures.avatar(30))
    write("image/qrcode_printing_state.png", printer_mark())
    write("image/qrcode_ok_state.png", pictures.success_mark())
    write("image/qrcode_fail_state.png", pictures.warning_mark())
    write("image/btn_confirm.png", pictures.states(100, 36, pictures.button_states(TEAL)))
    write("image/btn_plain.png", pictures.plain_button_states(100, 36))
    write("icon/logo.ico", pictures.ico([16, 32, 48]))
