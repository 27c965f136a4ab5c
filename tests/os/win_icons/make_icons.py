#!/usr/bin/env python3
"""Writes the two icon files of the Windows icon tests (run from this folder).

alpha.ico: 32 x 32, 32 bits with an alpha channel. Rows 0-15 red: columns 0-7
at alpha 128, the others opaque; rows 16-31 fully transparent.
mask.ico:  32 x 32, 24 bits without alpha: columns 0-15 green and opaque by the
AND mask, columns 16-31 transparent by the mask.
"""
import struct


def icon(width, height, bpp, pixel, transparent):
    row_bytes = ((width * bpp + 31) // 32) * 4
    colour = b""
    for y in reversed(range(height)):  # DIB rows bottom-up
        row = b"".join(bytes(pixel(x, y)[: bpp // 8]) for x in range(width))
        colour += row + b"\0" * (row_bytes - len(row))
    mask_row_bytes = ((width + 31) // 32) * 4
    mask = b""
    for y in reversed(range(height)):
        row = bytearray(mask_row_bytes)
        for x in range(width):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bpp, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, bpp, len(image), 22) + image


def alpha_pixel(x, y):  # blue, green, red, alpha
    if y >= 16:
        return (0, 0, 0, 0)
    return (0, 0, 255, 128 if x < 8 else 255)


def mask_pixel(x, y):
    return (0, 255, 0, 0) if x < 16 else (0, 0, 0, 0)


with open("alpha.ico", "wb") as out:
    out.write(icon(32, 32, 32, alpha_pixel, lambda x, y: y >= 16))
with open("mask.ico", "wb") as out:
    out.write(icon(32, 32, 24, mask_pixel, lambda x, y: x >= 16))
