#!/usr/bin/env python3
"""Draws the player's icon (a play triangle on a blue disc) as a
Windows .ico with 16, 32, 48 and 256 pixel images (32-bit BGRA)."""
import argparse
import struct


def pixel(size, x, y):
    cx = cy = (size - 1) / 2.0
    r = size / 2.0
    dx, dy = x - cx, y - cy
    d = (dx * dx + dy * dy) ** 0.5
    if d > r:
        return (0, 0, 0, 0)
    alpha = max(0, min(255, int((r - d) * 255)))
    # Play triangle: left edge at 0.38, tip at 0.72 of the size.
    u, v = x / size, y / size
    left, tip = 0.36, 0.72
    half = (tip - u) / (tip - left) * 0.22 if u >= left else -1
    if left <= u <= tip and abs(v - 0.5) <= half:
        return (255, 255, 255, alpha)
    return (0xC0, 0x80, 0x20, alpha)  # B, G, R


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        rows.append(b"".join(bytes(pixel(size, x, y)) for x in range(size)))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    out = parser.parse_args().out
    sizes = [16, 32, 48, 256]
    images = [image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
