#!/usr/bin/env python3
"""Writes the Windows icon resources/win32/tovanek.ico from the PNGs of resources/icons.

    python3 resources/win32/make-icon.py

The icon holds 32-bit images with an alpha channel of 16, 24, 32, 48, 64, 128 and 256
pixels (the largest stored as PNG, as Windows Vista and later read it), and keeps the
8-bit images of 16, 32 and 48 pixels that the icon already has, for displays of 256
colours. Needs ImageMagick's convert (to read the PNGs' pixels).
"""

import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "icons")
OUT = os.path.join(HERE, "tovanek.ico")
SIZES = (16, 24, 32, 48, 64, 128, 256)


def existing_8bit_images(path):
    """(width, height, colours, bits, data) of the 8-bit images in the current icon."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack("<HHH", data[:6])
    assert kind == 1, "not an icon"
    images = []
    for i in range(count):
        w, h, colours, _, _, bits, size, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        if bits == 8:
            images.append((w, h, colours, bits, data[offset:offset + size]))
    return images


def dib32(png):
    """A 32-bit DIB of the PNG: BITMAPINFOHEADER, BGRA rows bottom-up, the AND mask."""
    raw = subprocess.run(["convert", png, "-depth", "8", "BGRA:-"], check=True,
                         capture_output=True).stdout
    side = int(len(raw) ** 0.5 / 2)
    assert side * side * 4 == len(raw), png
    rows = [raw[y * side * 4:(y + 1) * side * 4] for y in range(side)]
    mask_stride = ((side + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x in range(side):
            if row[4 * x + 3] == 0:  # fully transparent: the mask shows the background
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0,
                         len(raw) + len(mask), 0, 0, 0, 0)
    return header + b"".join(reversed(rows)) + bytes(mask)


def main():
    images = []
    for size in SIZES:
        png = os.path.join(ICONS, "tovanek-%d.png" % size)
        if size == 256:
            with open(png, "rb") as f:
                data = f.read()
        else:
            data = dib32(png)
        images.append((size % 256, size % 256, 0, 32, data))
    images += existing_8bit_images(OUT)
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for w, h, colours, bits, data in images:
        out += struct.pack("<BBBBHHII", w, h, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for *_, data in images:
        out += data
    with open(OUT, "wb") as f:
        f.write(out)
    print("%s: %d images" % (OUT, len(images)), file=sys.stderr)


if __name__ == "__main__":
    main()
