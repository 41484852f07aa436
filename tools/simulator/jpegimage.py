"""A small baseline JPEG writer for the simulator's pictures (standard library only).

Colour pictures are written as JFIF with three components at full resolution (no chroma
subsampling), the usual quantisation tables scaled to a quality, and Huffman tables in which every
symbol of a table has the same code length: a valid baseline stream that any decoder reads, a
little larger than one with the usual code tables. Flat areas aligned to 8 x 8 blocks decode to
within a few levels of their colour.
"""

import math
import struct

LUMINANCE_TABLE = (
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99)
CHROMINANCE_TABLE = (
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99) + (99,) * 32

# DC symbols are magnitude classes 0..11; AC symbols end-of-block, sixteen zeros, and
# (zeros before, magnitude class 1..10).
DC_SYMBOLS = tuple(range(12))
AC_SYMBOLS = (0x00, 0xF0) + tuple((run << 4) | size for run in range(16) for size in range(1, 11))
DC_CODE_LENGTH = 4   # 16 codes for 12 symbols
AC_CODE_LENGTH = 8   # 256 codes for 162 symbols; none of them all ones


def _zigzag():
    """Natural (row-major) index of each zigzag position."""
    order = []
    for s in range(15):
        rows = range(min(s, 7), max(0, s - 7) - 1, -1) if s % 2 == 0 else range(max(0, s - 7), min(s, 7) + 1)
        order.extend(r * 8 + (s - r) for r in rows)
    return order


ZIGZAG = _zigzag()
_COSINES = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0)
             for x in range(8)] for u in range(8)]


def _scaled(table, quality):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * scale + 50) // 100)) for q in table]


def _codes(symbols, length):
    return {symbol: (code, length) for code, symbol in enumerate(symbols)}


class _BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, code, length):
        self.value = (self.value << length) | code
        self.count += length
        while self.count >= 8:
            self.count -= 8
            byte = (self.value >> self.count) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)  # a marker never appears inside the data
        self.value &= (1 << self.count) - 1

    def finish(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def _dct(block):
    """The forward DCT of 64 level-shifted samples (row-major)."""
    rows = [[sum(block[y * 8 + x] * _COSINES[u][x] for x in range(8)) / 2 for u in range(8)] for y in range(8)]
    return [sum(rows[y][u] * _COSINES[v][y] for y in range(8)) / 2 for v in range(8) for u in range(8)]


def _magnitude(value):
    size = abs(value).bit_length()
    return size, (value if value >= 0 else value + (1 << size) - 1)


def _encode_block(writer, samples, quantiser, previous_dc, dc_codes, ac_codes):
    coefficients = _dct(samples)
    quantised = [int(round(coefficients[ZIGZAG[k]] / quantiser[ZIGZAG[k]])) for k in range(64)]
    size, bits = _magnitude(quantised[0] - previous_dc)
    writer.put(*dc_codes[size])
    writer.put(bits, size)
    run = 0
    for value in quantised[1:]:
        if value == 0:
            run += 1
            continue
        while run > 15:
            writer.put(*ac_codes[0xF0])
            run -= 16
        size, bits = _magnitude(value)
        writer.put(*ac_codes[(run << 4) | size])
        writer.put(bits, size)
        run = 0
    if run:
        writer.put(*ac_codes[0x00])
    return quantised[0]


def _segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def _huffman_table(table_class, table_id, symbols, length):
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    return bytes([(table_class << 4) | table_id] + counts + list(symbols))


def encode_jpeg(width, height, pixels, quality=90):
    """A baseline JPEG of width x height RGB pixels (bytes, rows top-down, 3 bytes a pixel)."""
    luminance = _scaled(LUMINANCE_TABLE, quality)
    chrominance = _scaled(CHROMINANCE_TABLE, quality)
    planes = ([], [], [])
    for i in range(width * height):
        r, g, b = pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]
        planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
        planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
        planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    dc_codes = _codes(DC_SYMBOLS, DC_CODE_LENGTH)
    ac_codes = _codes(AC_SYMBOLS, AC_CODE_LENGTH)
    writer = _BitWriter()
    previous = [0, 0, 0]
    for top in range(0, height, 8):
        for left in range(0, width, 8):
            for component, plane in enumerate(planes):
                # Blocks over the picture's edge repeat its last row and column.
                block = [plane[min(top + y, height - 1) * width + min(left + x, width - 1)]
                         for y in range(8) for x in range(8)]
                quantiser = luminance if component == 0 else chrominance
                previous[component] = _encode_block(writer, block, quantiser, previous[component],
                                                    dc_codes, ac_codes)
    tables = bytes([0]) + bytes(luminance[ZIGZAG[k]] for k in range(64)) + \
        bytes([1]) + bytes(chrominance[ZIGZAG[k]] for k in range(64))
    frame = struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1])
    huffman = (_huffman_table(0, 0, DC_SYMBOLS, DC_CODE_LENGTH) +
               _huffman_table(1, 0, AC_SYMBOLS, AC_CODE_LENGTH))
    scan = bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])
    return (b"\xff\xd8" + _segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00") +
            _segment(0xDB, tables) + _segment(0xC0, frame) + _segment(0xC4, huffman) +
            _segment(0xDA, scan) + writer.finish() + b"\xff\xd9")
