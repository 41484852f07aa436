#!/usr/bin/env python3
"""Writes image/frames.gif: an 8x8 animation of three solid frames (red 50 ms, green 100 ms,
blue 200 ms), with the standard library only. The tests read the delays and frame colours."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)]


def lzw_stream(indices):
    """Minimum code size 2: a clear code before every pixel keeps every code 3 bits wide."""
    clear, end = 4, 5
    codes = []
    for index in indices:
        codes += [clear, index]
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray([2])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return blocks + b"\x00"


def gif(width, height, frames):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0xF1, 0, 0)  # global table of 4 colours
    for colour in PALETTE:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for index, delay_ms in frames:
        data += b"\x21\xF9\x04\x00" + struct.pack("<H", delay_ms // 10) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data += lzw_stream([index] * (width * height))
    return bytes(data + b"\x3B")


if __name__ == "__main__":
    with open(os.path.join(HERE, "image", "frames.gif"), "wb") as out:
        out.write(gif(8, 8, [(0, 50), (1, 100), (2, 200)]))
