#!/usr/bin/env python3
"""Writes small 24-bit BMP pictures for the shell tests.

Usage: make_bmps.py PATH:WIDTH:HEIGHT:SEED ...   (folders are made as needed)
"""
import os
import struct
import sys


def bmp(path, w, h, seed):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h):
        line = bytearray()
        for x in range(w):
            line += bytes([(x * 7 + y * 3 + seed) & 255, (x * y // 5 + seed) & 255, (255 - y * 2) & 255])
        data += line + b"\0" * (row - w * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + data)


for picture in sys.argv[1:]:
    path, w, h, seed = picture.rsplit(":", 3)
    bmp(path, int(w), int(h), int(seed))
