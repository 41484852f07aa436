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


def ico_file(sizes, colour_at):
    """An icon file with one 32-bit BMP image per size; colour_at(x, y, size) gives each
    pixel as (r, g, b, a), x and y from the top left."""
    images = []
    for size in sizes:
        pixels = bytearray()
        for y in reversed(range(size)):  # bottom-up rows
            for x in range(size):
                r, g, b, a = colour_at(x, y, size)
                pixels.extend((b, g, r, a))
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


def ico(sizes):
    """An icon file with one 32-bit BMP image per size: a teal square with a white sheet."""
    def colour_at(x, y, size):
        inner = size // 4 <= x < size - size // 4 and size // 5 <= y < size - size // 5
        return (255, 255, 255, 255) if inner else (0x1F, 0xB5, 0xAB, 255)
    return ico_file(sizes, colour_at)


def toast_ico(sizes):
    """The toast's icon: a teal disc with a white bell."""
    def colour_at(x, y, size):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        disc = (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.25
        dome = (u - 0.5) ** 2 + (v - 0.52) ** 2 <= 0.06 and v <= 0.6
        skirt = 0.52 <= v <= 0.68 and abs(u - 0.5) <= 0.25 + (v - 0.52) * 0.6
        clapper = (u - 0.5) ** 2 + (v - 0.75) ** 2 <= 0.006
        if not disc:
            return (0, 0, 0, 0)
        bell = dome or skirt or clapper
        return (255, 255, 255, 255) if bell else (0x1F, 0xB5, 0xAB, 255)
    return ico_file(sizes, colour_at)


def disk_not_enough_text():
    """The low-disk notice: a warning mark beside two grey lines of text."""
    def pixel(x, y):
        dx, dy = x - 40, y - 40
        disc = dx * dx + dy * dy <= 24 * 24
        bar = 37 <= x <= 43 and 26 <= y <= 46
        dot = 37 <= x <= 43 and 50 <= y <= 55
        if disc:
            return rgb(WHITE) if bar or dot else rgb(0xF5A623)
        line = 80 <= x <= 280 and (26 <= y <= 34 or 46 <= y <= 54 and x <= 220)
        return rgb(0x808080) if line else rgb(WHITE, 0)
    return png(300, 80, pixel)


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)



# Operation window pictures.

def header_glyph_strip(inside):
    """White header glyphs, 16 x 16, four states: normal, hover, pushed, disabled."""
    size = 16
    alphas = [220, 255, 190, 110]

    def pixel(x, y):
        local = x % size
        return rgb(WHITE, alphas[x // size]) if inside(local, y) else (0, 0, 0, 0)
    return png(size * 4, size, pixel)


def ring(x, y, cx, cy, outer, inner):
    d = (x - cx) ** 2 + (y - cy) ** 2
    return inner * inner <= d <= outer * outer


def help_glyph(x, y):
    hook = ring(x, y, 7.5, 5.5, 4.2, 2.6) and not (x < 7 and y > 5)
    stem = 7 <= x <= 8 and 8 <= y <= 10
    dot = 7 <= x <= 8 and 12 <= y <= 13
    return hook or stem or dot


def setting_glyph(x, y):
    import math
    dx, dy = x - 7.5, y - 7.5
    d = math.hypot(dx, dy)
    teeth = d <= 7.2 and math.cos(8 * math.atan2(dy, dx)) > 0.35
    return (2.2 <= d <= 5.4) or (5.4 < d and teeth)


def avatar(size):
    def pixel(x, y):
        dx, dy = x - (size - 1) / 2, y - (size - 1) / 2
        if dx * dx + dy * dy > (size / 2) ** 2:
            return (0, 0, 0, 0)
        head = (x - size / 2) ** 2 + (y - size * 0.38) ** 2 <= (size * 0.18) ** 2
        body = (x - size / 2) ** 2 + (y - size * 0.95) ** 2 <= (size * 0.36) ** 2
        return rgb(WHITE) if head or body else rgb(0xBDE9E6)
    return png(size, size, pixel)


def big_button_strip(size, icon):
    """A rounded tile per state with a white icon drawn by icon(x, y, size)."""
    fills = [TEAL, shade(TEAL, 1.08), shade(TEAL, 0.85), 0xCCCCCC]
    radius = 14

    def pixel(x, y):
        fill = fills[x // size]
        lx = x % size
        cx = min(max(lx, radius), size - 1 - radius)
        cy = min(max(y, radius), size - 1 - radius)
        if (lx - cx) ** 2 + (y - cy) ** 2 > radius * radius:
            return (0, 0, 0, 0)
        return rgb(WHITE) if icon(lx, y, size) else rgb(fill)
    return png(size * 4, size, pixel)


def scanner_icon(x, y, size):
    body = 22 <= x <= 77 and 48 <= y <= 70 and not (25 <= x <= 74 and 51 <= y <= 67)
    slot = 30 <= x <= 69 and 56 <= y <= 58
    sheet = 32 <= x <= 67 and 24 <= y <= 47 and not (35 <= x <= 64 and 27 <= y <= 47)
    lines = 38 <= x <= 61 and y in (32, 33, 38, 39)
    return body or slot or sheet or lines


def qrcode_icon(x, y, size):
    def finder(ox, oy):
        lx, ly = x - ox, y - oy
        if not (0 <= lx < 18 and 0 <= ly < 18):
            return False
        return lx < 3 or lx >= 15 or ly < 3 or ly >= 15 or (6 <= lx < 12 and 6 <= ly < 12)
    if finder(24, 24) or finder(58, 24) or finder(24, 58):
        return True
    lx, ly = x - 46, y - 46
    if 0 <= lx < 30 and 0 <= ly < 30:
        return ((lx // 6) * 7 + (ly // 6) * 3) % 4 == 0
    return False


def steps(width, height, first_active):
    """The two-step progress strip: step one, then step two, as arrows."""
    half = width // 2

    def pixel(x, y):
        tip = abs(y - height / 2) / (height / 2) * 10
        if x < half - 10 + tip:
            return rgb(TEAL)
        if x < half - 6 + tip:
            return (0, 0, 0, 0)
        return rgb(TEAL if not first_active else 0xE5E5E5)
    return png(width, height, pixel)


def mode_strip(width, height, checked):
    """A mode button per state: an outlined pill with a radio mark on its left."""
    def pixel(x, y):
        lx = x % width
        state = x // width
        radius = height // 2 - 1
        cx = min(max(lx, radius), width - 1 - radius)
        d = (lx - cx) ** 2 + (y - height / 2 + 0.5) ** 2
        if d > radius * radius:
            return (0, 0, 0, 0)
        edge = d > (radius - 1.2) ** 2
        border = TEAL if checked or state in (1, 2) else 0xD9D9D9
        fill = 0xE8F7F6 if checked else (0xF7FCFC if state == 1 else WHITE)
        mark = (lx - 18) ** 2 + (y - height / 2 + 0.5) ** 2
        if mark <= 36 and (checked and mark <= 9 or mark > 20):
            return rgb(TEAL if checked else GREY)
        return rgb(border) if edge else rgb(fill)
    return png(width * 4, height, pixel)


def outlined_box(width, height, border, fill=WHITE):
    def pixel(x, y):
        edge = x in (0, width - 1) or y in (0, height - 1)
        return rgb(border) if edge else rgb(fill)
    return png(width, height, pixel)


def drop_button(border):
    def pixel(x, y):
        if x == 19 or y in (0, 29):
            return rgb(border)
        if x == 0:
            return rgb(0xE5E5E5)
        if 13 <= y <= 17 and abs(x - 9.5) <= (17 - y) + 0.5:
            return rgb(GREY)
        return rgb(WHITE)
    return png(20, 30, pixel)


def plain_button_states(width, height):
    borders = [0xD9D9D9, TEAL, shade(TEAL, 0.85), 0xE5E5E5]
    fills = [WHITE, 0xF3FBFB, 0xE3F5F4, 0xF5F5F5]

    def pixel(x, y):
        state = x // width
        lx = x % width
        corner = lx in (0, width - 1) and y in (0, height - 1)
        if corner:
            return (0, 0, 0, 0)
        edge = lx in (0, width - 1) or y in (0, height - 1)
        return rgb(borders[state]) if edge else rgb(fills[state])
    return png(width * 4, height, pixel)


def result_button_states(width, height):
    borders = [0xD9D9D9, TEAL, shade(TEAL, 0.85), 0xE5E5E5]
    fills = [WHITE, TEAL, shade(TEAL, 0.85), 0xF5F5F5]

    def pixel(x, y):
        state = x // width
        lx = x % width
        if lx in (0, width - 1) and y in (0, height - 1):
            return (0, 0, 0, 0)
        edge = lx in (0, width - 1) or y in (0, height - 1)
        return rgb(borders[state]) if edge else rgb(fills[state])
    return png(width * 4, height, pixel)


def warning_mark():
    def inside(x, y):
        dx, dy = x - 23.5, y - 23.5
        disc = dx * dx + dy * dy <= 23 * 23
        bar = 21 <= x <= 26 and 10 <= y <= 29
        dot = 21 <= x <= 26 and 33 <= y <= 38
        return disc and not (bar or dot)
    return glyph(48, 0xF5A623, inside)


def spinner_frames(size, count):
    import math

    def pixel(x, y):
        frame = x // size
        lx = x % size
        dx, dy = lx - (size - 1) / 2, y - (size - 1) / 2
        d = math.hypot(dx, dy)
        if not (size * 0.30 <= d <= size * 0.46):
            return (0, 0, 0, 0)
        angle = (math.degrees(math.atan2(dy, dx)) + 360 - frame * 360 / count) % 360
        alpha = int(40 + 215 * (1 - angle / 360))
        return rgb(TEAL, alpha)
    return png(size * count, size, pixel)


def folder_icon():
    def inside(x, y):
        tab = 1 <= x <= 6 and 2 <= y <= 3
        body = 1 <= x <= 14 and 4 <= y <= 13
        return tab or body
    return glyph(16, 0xF5B942, inside)

def tab_states(width, height):
    """A tab of the settings window: flat, with a teal mark on the left under the mouse."""
    fills = [0xF2F2F2, 0xE8F6F5, 0xDDF1F0, 0xF2F2F2]

    def pixel(x, y):
        state = x // width
        lx = x % width
        if state in (1, 2) and lx < 3:
            return rgb(TEAL)
        return rgb(fills[state])
    return png(width * 4, height, pixel)


if __name__ == "__main__":
    write("image/login_border.png", frame(30, 10, 0xD9D9D9, WHITE, 60))
    write("image/operation_border.png", frame(30, 9, 0xD9D9D9, WHITE, 60))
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
    write("image/header_close.png", header_glyph_strip(lambda x, y: 3 <= x <= 12 and 3 <= y <= 12 and cross(x, y, 16)))
    write("image/header_min.png", header_glyph_strip(lambda x, y: 3 <= x <= 12 and 7 <= y <= 8))
    write("image/help_combination.png", header_glyph_strip(help_glyph))
    write("image/setting_icon.png", header_glyph_strip(setting_glyph))
    write("image/head.png", avatar(30))
    write("image/sannner_btn.png", big_button_strip(100, scanner_icon))
    write("image/print_qrcode.png", big_button_strip(100, qrcode_icon))
    write("image/progress_first_step.png", steps(300, 34, True))
    write("image/progress_second_step.png", steps(300, 34, False))
    write("image/check_mode.png", mode_strip(120, 36, False))
    write("image/check_mode_clicked.png", mode_strip(120, 36, True))
    write("image/drop_down_edit_common.png", outlined_box(12, 12, 0xD9D9D9))
    write("image/drop_down_edit_hover.png", outlined_box(12, 12, TEAL))
    write("image/drop_down_button.png", drop_button(0xD9D9D9))
    write("image/drop_down_button_hover.png", drop_button(TEAL))
    write("image/rect_drop_down_box.png", frame(12, 2, 0xD9D9D9, WHITE, 40))
    write("image/toast_tip.png", frame(30, 6, 0xD9D9D9, WHITE, 70))
    write("image/btn_sendok.png", states(78, 30, button_states(TEAL)))
    write("image/btn_plain.png", plain_button_states(78, 30))
    write("image/btn_result.png", result_button_states(160, 34))
    write("image/o_my_god_ico.png", warning_mark())
    write("image/load_data_new.png", spinner_frames(48, 8))
    write("image/file_ico.png", folder_icon())
    write("image/tips_line.png", png(1, 1, lambda x, y: rgb(0x000000)))
    write("image/setting_tab.png", tab_states(104, 36))
    write("icon/toast.ico", toast_ico([16, 32]))
    write("image/notify_bkg.png", frame(30, 8, 0xD9D9D9, WHITE, 70))
    write("image/disk_not_enough_text.png", disk_not_enough_text())
