"""Label archives for the label client's print links, as the platform serves them: zip files of
PNG label images of 594 x 284 under /qr/, through the file server (so its knobs apply: "status"
for a missing archive, "cut_body_after" for a cut download, with "only_path").

  /qr/<name>.zip          4 images (the label page's link is /qr/Labels.ZIP)
  /qr/<n>/<name>.zip      n images, 0 to 60
  /qr/nopng/<name>.zip    a text file and a JPEG-named file, no PNG
  /qr/hostile/<name>.zip  one good image and entries whose names point outside the folder
  /qr/damaged/<name>.zip  2 images, the first one's compressed data damaged (its CRC fails)
  /qr/badimage/<name>.zip 5 images, the third not a picture
  /qr/huge/<name>.zip     4 images, the third a small PNG of 9000 x 9000 blank pixels
  /qr/unicode/<name>.zip  4 images, the second and third named in Thai (outside the Chinese code page)
  /qr/oddnames/<name>.zip 2 images and entries Windows cannot write under their names: devices, a
                          trailing dot or blank, a name that is not text in the Chinese code page
  /qr/dotfolder/<name>.zip  the folder entry "./" first, then 5 images
  /qr/rootfolder/<name>.zip the folder entry "/" first, then 5 images
  /qr/samename/<name>.zip   5 images, the fifth stored under the first one's name
  /qr/casename/<name>.zip   4 images, the fourth named as the first in capitals
  /qr/fillimage/<name>.zip  4 images, the third a JPEG start followed by 8 MiB of fill bytes

Image k (from 1) is named "label_kk.png" and carries pattern k, the pattern the label printing
tests draw (tests/pplb/LabelImages.cpp): 6-dot cells, navy or pale yellow, the first 16 cells of
the top row spelling k. The entries are stored in reverse name order, so a client that prints in
name order does not just follow the archive.
"""

import io
import struct
import threading
import warnings
import zipfile
import zlib

from pngimage import encode_png

PREFIX = "/qr/"
WIDTH = 594
HEIGHT = 284
CELL = 6
DEFAULT_COUNT = 4
MAX_COUNT = 60
NAVY = (0, 0, 128)
PALE_YELLOW = (255, 255, 200)
HOSTILE_NAMES = ("../evil.png", "..\\evil.png", "/abs.png", "C:x.png", "sub/../../x.png", "ok:stream.png")
ODD_NAMES = ("com1.png", "nul.png", "label_03.png.", "label_04.png ", "label_05~.png")
# Put in place of "~" in the stored name, without the UTF-8 flag: no character in code page 936.
NOT_TEXT_BYTE = b"\xff"
HUGE_SIDE = 9000
FILL_BYTES = 8 * 1024 * 1024

_lock = threading.Lock()
_images = {}
_archives = {}


def handles(path):
    return path.startswith(PREFIX)


def _cell_dark(seed, cx, cy):
    if cy == 0 and cx < 16:
        return (seed >> cx) & 1 == 1
    mask = 0xFFFFFFFF
    value = ((seed * 2654435761) ^ (cx * 40503) ^ (cy * 2246822519)) & mask
    value ^= value >> 13
    value = (value * 3266489917) & mask
    value ^= value >> 16
    return value & 1 == 1


def label_png(seed):
    """The PNG of label pattern seed (RGB, 594 x 284)."""
    with _lock:
        cached = _images.get(seed)
    if cached is not None:
        return cached
    cells_x = (WIDTH + CELL - 1) // CELL
    pixels = bytearray()
    for y in range(HEIGHT):
        cy = y // CELL
        dark_cells = [_cell_dark(seed, cx, cy) for cx in range(cells_x)]
        for x in range(WIDTH):
            pixels.extend(NAVY if dark_cells[x // CELL] else PALE_YELLOW)
    data = encode_png(WIDTH, HEIGHT, pixels, level=6)
    with _lock:
        _images[seed] = data
    return data


def image_name(seed):
    return "label_%02d.png" % seed


def _blank_png(side):
    """A white PNG of side x side pixels, one bit each: small as a file, large once decoded."""
    row = b"\x00" + b"\xff" * ((side + 7) // 8)
    header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * side, 9))
            + chunk(b"IEND", b""))


def _zip(entries):
    buffer = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        warnings.simplefilter("ignore")  # a name stored twice is meant
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 8, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return buffer.getvalue()


def _damaged(data):
    """The archive with a byte in the middle of its first entry's compressed data inverted."""
    name_length, extra_length = struct.unpack("<HH", data[26:30])
    compressed = struct.unpack("<I", data[18:22])[0]
    at = 30 + name_length + extra_length + compressed // 2
    return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]


def _entries(path):
    parts = path[len(PREFIX):].split("/")
    if len(parts) == 1:
        kind = str(DEFAULT_COUNT)
    elif len(parts) == 2:
        kind = parts[0]
    else:
        return None
    if kind == "nopng":
        return [("readme.txt", "二维码标签\n".encode("utf-8")), ("label_01.jpg", b"\xff\xd8\xff\xd9")]
    if kind == "damaged":
        return [(image_name(seed), label_png(seed)) for seed in (2, 1)]
    if kind == "hostile":
        return [(image_name(1), label_png(1))] + [(name, label_png(2)) for name in HOSTILE_NAMES]
    if kind == "badimage":
        return [(image_name(seed), b"not a picture" if seed == 3 else label_png(seed)) for seed in range(5, 0, -1)]
    if kind == "huge":
        return [(image_name(seed), _blank_png(HUGE_SIDE) if seed == 3 else label_png(seed)) for seed in (4, 3, 2, 1)]
    if kind == "unicode":
        return [(name, label_png(seed)) for seed, name in
                ((4, "label_04.png"), (3, "label_03_ป้าย.png"), (2, "label_02_ป้าย.png"), (1, "label_01.png"))]
    if kind == "oddnames":
        return [(image_name(2), label_png(2)), (image_name(1), label_png(1))] + [(name, label_png(3)) for name in ODD_NAMES]
    if kind in ("dotfolder", "rootfolder"):
        folder = "./" if kind == "dotfolder" else "/"
        return [(folder, b"")] + [(image_name(seed), label_png(seed)) for seed in range(5, 0, -1)]
    if kind == "samename":
        return [(image_name(1 if seed == 5 else seed), label_png(seed)) for seed in range(5, 0, -1)]
    if kind == "casename":
        return [(image_name(1).upper() if seed == 4 else image_name(seed), label_png(seed)) for seed in (4, 3, 2, 1)]
    if kind == "fillimage":
        return [(image_name(seed), b"\xff\xd8" + b"\xff" * FILL_BYTES if seed == 3 else label_png(seed))
                for seed in (4, 3, 2, 1)]
    if not kind.isdigit() or int(kind) > MAX_COUNT:
        return None
    count = int(kind)
    return [(image_name(seed), label_png(seed)) for seed in range(count, 0, -1)]


def archive(path):
    """(bytes, content type) of the archive at path, or None."""
    if not path.lower().endswith(".zip"):
        return None
    with _lock:
        cached = _archives.get(path)
    if cached is not None:
        return cached, "application/zip"
    entries = _entries(path)
    if entries is None:
        return None
    data = _zip(entries)
    if path[len(PREFIX):].startswith("damaged/"):
        data = _damaged(data)
    if path[len(PREFIX):].startswith("oddnames/"):
        data = data.replace(b"label_05~.png", b"label_05" + NOT_TEXT_BYTE + b".png")
    with _lock:
        _archives[path] = data
    return data, "application/zip"
