#!/usr/bin/env python3
"""Draws the player's two skin atlases as 8-bit RGBA PNG files.

    gen_skin_atlases.py --out DIR     writes DIR/vidovuda.png and DIR/vidadira.png
    gen_skin_atlases.py --check DIR   exits 1 unless the PNGs in DIR decode to
                                      exactly the pixels this script draws

vidovuda.png (800 x 1400) is the widget atlas: every control shape at the
coordinates of the painter's region table, on a transparent background, drawn
at two atlas pixels per device pixel. vidadira.png (800 x 700) is the opaque,
seamless background texture.

Only the standard library is used and the output is deterministic: the same
script always writes the same pixels.
"""

import argparse
import math
import struct
import sys
import zlib

WIDGET_SIZE = (800, 1400)
BACKGROUND_SIZE = (800, 700)

# Palette, (r, g, b).
ACCENT = (0x78, 0xAA, 0xDC)
GLOW = (0x6E, 0xB9, 0xEE)
FILL_BLUE = (0x6E, 0xAA, 0xDC)
PROGRESS_BLUE = (0x6E, 0xB9, 0xDC)
SELECTION = (0x31, 0x5F, 0xA4)
GLYPH = (0xDC, 0xDC, 0xDC)
WHITE = (0xF4, 0xF6, 0xF8)


def grey(level):
    return (level, level, level)


class Canvas:
    """Straight-alpha RGBA pixels, transparent at first."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = bytearray(width * height * 4)

    def put(self, x, y, rgba):
        i = (y * self.width + x) * 4
        self.pixels[i:i + 4] = bytes(rgba)

    def get(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.pixels[i:i + 4])


# Shapes are functions (x, y) -> premultiplied (r, g, b, a) floats 0..1 at a
# point; `paint` supersamples them 4 x 4 where a pixel may hold an edge and
# samples once elsewhere.

SUB = [(i + 0.5) / 4 for i in range(4)]


def to_byte(value):
    return max(0, min(255, int(value * 255 + 0.5)))


def paint(canvas, rect, shape, smooth):
    """Renders `shape` into rect (left, top, right, bottom; right and bottom
    exclusive). `smooth(x, y)` is True where one sample per pixel is enough."""
    left, top, right, bottom = rect
    for y in range(top, bottom):
        for x in range(left, right):
            if smooth(x - left + 0.5, y - top + 0.5):
                r, g, b, a = shape(x - left + 0.5, y - top + 0.5)
            else:
                r = g = b = a = 0.0
                for sy in SUB:
                    for sx in SUB:
                        pr, pg, pb, pa = shape(x - left + sx, y - top + sy)
                        r += pr
                        g += pg
                        b += pb
                        a += pa
                r, g, b, a = r / 16, g / 16, b / 16, a / 16
            alpha = to_byte(a)
            if alpha == 0:
                canvas.put(x, y, (0, 0, 0, 0))
            else:
                canvas.put(x, y, (to_byte(r / a), to_byte(g / a), to_byte(b / a), alpha))


def premultiplied(rgb, alpha):
    return (rgb[0] / 255 * alpha, rgb[1] / 255 * alpha, rgb[2] / 255 * alpha, alpha)


def over(top, bottom):
    """Source-over of two premultiplied colours."""
    k = 1 - top[3]
    return (top[0] + bottom[0] * k, top[1] + bottom[1] * k, top[2] + bottom[2] * k, top[3] + bottom[3] * k)


def rounded_box_distance(x, y, left, top, right, bottom, radius):
    """Signed distance to a rounded rectangle, negative inside."""
    cx = (left + right) / 2
    cy = (top + bottom) / 2
    qx = abs(x - cx) - ((right - left) / 2 - radius)
    qy = abs(y - cy) - ((bottom - top) / 2 - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def triangle_distance(x, y, points):
    """Signed distance to a triangle, negative inside."""
    d = min(segment_distance(x, y, *points[i], *points[(i + 1) % 3]) for i in range(3))
    (ax, ay), (bx, by), (cx, cy) = points

    def side(px, py, qx, qy):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    s1, s2, s3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    inside = (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return -d if inside else d


def layered(fill, border, border_width, glow=None, glow_width=0.0, glow_alpha=0.0):
    """Colour by signed distance: fill inside, a border band along the edge and
    an optional glow falling off outside. Colours are (rgb, alpha 0..1)."""

    def colour(d):
        if d <= -border_width:
            return premultiplied(*fill)
        if d <= 0:
            return premultiplied(*border)
        if glow and d < glow_width:
            k = 1 - d / glow_width
            return premultiplied(glow, glow_alpha * k * k)
        return (0.0, 0.0, 0.0, 0.0)

    return colour


def near(values, d, margin=1.0):
    """True when d lies within `margin` of any of the values."""
    return any(abs(d - v) < margin for v in values)


# ---------------------------------------------------------------------------
# Widget atlas


def panel(canvas, rect, radius, fill, border, border_width=2.0, glow=None, glow_width=0.0, margins=(0, 0, 0, 0)):
    """A nine-slice panel: a rounded rectangle `margins` (left, top, right,
    bottom) inside the region with a border and, for hovered and active
    states, a glow inside the border. Without margins every edge band is
    opaque along its length, so painters can copy it instead of blending."""
    width = rect[2] - rect[0]
    height = rect[3] - rect[1]
    ml, mt, mr, mb = margins
    box = (ml, mt, width - mr, height - mb)
    fill_rgb, fill_alpha = fill
    inner = -border_width

    def colour(d):
        if d > 0:
            return (0.0, 0.0, 0.0, 0.0)
        if d > inner:
            return premultiplied(*border)
        if glow and d > inner - glow_width:
            k = (d - (inner - glow_width)) / glow_width
            k = k * k
            mixed = tuple(fill_rgb[i] * (1 - k) + glow[i] * k for i in range(3))
            return premultiplied(mixed, fill_alpha)
        return premultiplied(*fill)

    edges = [0.0, inner] + ([inner - glow_width] if glow else [])

    def shape(x, y):
        return colour(rounded_box_distance(x, y, *box, radius))

    def smooth(x, y):
        d = rounded_box_distance(x, y, *box, radius)
        return not near(edges, d, 1.5) and not (glow and inner - glow_width < d < inner)

    paint(canvas, rect, shape, smooth)


def check_box(canvas, rect, checked, tick_rgb, hovered):
    border = ACCENT if hovered else grey(0x78)
    fill = grey(0x26) if checked else grey(0x1A)
    box = layered((fill, 1.0), (border, 1.0), 2.0)
    tick = [(8.5, 16.5), (13.5, 21.5), (23.5, 10.5)]

    def shape(x, y):
        c = box(rounded_box_distance(x, y, 3, 3, 29, 29, 5))
        if checked:
            d = min(segment_distance(x, y, *tick[0], *tick[1]), segment_distance(x, y, *tick[1], *tick[2]))
            if d <= 2.0:
                c = over(premultiplied(tick_rgb, 1.0), c)
        return c

    def smooth(x, y):
        d = rounded_box_distance(x, y, 3, 3, 29, 29, 5)
        if near([0.0, -2.0], d, 1.5):
            return False
        if checked:
            t = min(segment_distance(x, y, *tick[0], *tick[1]), segment_distance(x, y, *tick[1], *tick[2]))
            return abs(t - 2.0) >= 1.5
        return True

    paint(canvas, rect, shape, smooth)


def radio(canvas, rect, checked, dot_rgb, hovered):
    border = ACCENT if hovered else grey(0x78)
    ring = layered((grey(0x1A), 1.0), (border, 1.0), 2.0)

    def shape(x, y):
        r = math.hypot(x - 16, y - 16)
        c = ring(r - 13)
        if checked and r <= 6:
            c = over(premultiplied(dot_rgb, 1.0), c)
        return c

    def smooth(x, y):
        r = math.hypot(x - 16, y - 16)
        return not near([13.0, 11.0] + ([6.0] if checked else []), r, 1.5)

    paint(canvas, rect, shape, smooth)


def arrow(canvas, rect, points, rgb, plate=None, glow=None):
    """Filled triangles in `rgb`, over an optional faint plate filling the
    region, with an optional glow around the triangles."""
    width = rect[2] - rect[0]
    height = rect[3] - rect[1]

    def distance(x, y):
        return min(triangle_distance(x, y, p) for p in points)

    def shape(x, y):
        d = distance(x, y)
        c = (0.0, 0.0, 0.0, 0.0)
        if plate:
            pd = rounded_box_distance(x, y, 1, 1, width - 1, height - 1, 4)
            if pd <= 0:
                c = premultiplied(*plate)
        if glow and 0 < d < 3:
            k = 1 - d / 3
            c = over(premultiplied(glow, 0.7 * k * k), c)
        if d <= 0:
            c = over(premultiplied(rgb, 1.0), c)
        return c

    def smooth(x, y):
        d = distance(x, y)
        if abs(d) < 1.5 or (glow and 0 < d < 3):
            return False
        if plate:
            return abs(rounded_box_distance(x, y, 1, 1, width - 1, height - 1, 4)) >= 1.5
        return True

    paint(canvas, rect, shape, smooth)


def knob(canvas, rect, active):
    fill = grey(0xF0) if active else grey(0xC8)
    border = ACCENT if active else grey(0x78)
    radius = 9.0 if active else 10.0
    body = layered((fill, 1.0), (border, 1.0), 2.0, GLOW if active else None, 3.0, 0.8)

    def shape(x, y):
        return body(math.hypot(x - 12, y - 12) - radius)

    def smooth(x, y):
        d = math.hypot(x - 12, y - 12) - radius
        return not near([0.0, -2.0], d, 1.5) and not (active and 0 < d < 3)

    paint(canvas, rect, shape, smooth)


def calibration_patch(canvas, left, top):
    """A 64 x 64 opaque patch for tests: 16-pixel corner and edge bands, each
    band and the centre in its own flat colour."""
    colours = {
        (0, 0): (0xE0, 0x20, 0x20), (1, 0): (0xE0, 0x20, 0xE0), (2, 0): (0x20, 0xE0, 0x20),
        (0, 1): (0x80, 0x40, 0x00), (1, 1): (0x80, 0x80, 0x80), (2, 1): (0x00, 0x40, 0x80),
        (0, 2): (0x20, 0x20, 0xE0), (1, 2): (0x20, 0xE0, 0xE0), (2, 2): (0xE0, 0xE0, 0x20),
    }

    def band(v):
        return 0 if v < 16 else (2 if v >= 48 else 1)

    for y in range(64):
        for x in range(64):
            canvas.put(left + x, top + y, colours[(band(x), band(y))] + (255,))


def draw_widget_atlas():
    c = Canvas(*WIDGET_SIZE)
    opaque = 1.0

    # Frames and panels (left, top, right, bottom).
    panel(c, (212, 10, 320, 106), 12, (grey(0x1C), opaque), (grey(0x48), opaque))  # tab_control_frame
    panel(c, (12, 176, 140, 242), 7, ((0x2A, 0x3A, 0x4C), opaque), (ACCENT, opaque))  # tab_selected
    panel(c, (140, 176, 268, 242), 7, (grey(0x22), opaque), (grey(0x48), opaque))  # tab_normal
    panel(c, (364, 172, 436, 228), 8, (grey(0x1E), opaque), (grey(0x52), opaque))  # group_box_frame
    panel(c, (14, 304, 136, 380), 8, (grey(0x2C), opaque), (grey(0x52), opaque))  # button_normal
    panel(c, (16, 410, 138, 486), 8, (grey(0x3A), opaque), (ACCENT, opaque), glow=GLOW, glow_width=4.0)  # button_hovered
    panel(c, (16, 510, 138, 586), 8, ((0x24, 0x34, 0x46), opaque), (ACCENT, opaque))  # button_pressed
    panel(c, (476, 172, 636, 226), 6, (grey(0x18), opaque), (grey(0x52), opaque))  # edit_frame
    panel(c, (490, 298, 638, 350), 6, (grey(0x20), opaque), (grey(0x52), opaque))  # combo_normal
    panel(c, (490, 360, 638, 412), 6, (grey(0x28), opaque), (ACCENT, opaque), glow=GLOW, glow_width=3.0)  # combo_active
    # grid_frame: only its outer four pixels show; the painter covers the rest.
    panel(c, (636, 8, 796, 110), 4, (grey(0x0B), opaque), ((0x3A, 0x3A, 0x3C), opaque))
    panel(c, (718, 408, 782, 474), 2, (grey(0x20), opaque), ((0x2A, 0x2A, 0x2B), opaque))  # grid_header_cell
    # scroll_button and the spin buttons (300..338 x 360..400) stay transparent.
    panel(c, (298, 540, 326, 590), 4, (grey(0x16), opaque), (grey(0x22), opaque), 1.0,
          margins=(2, 0, 2, 0))  # scroll_track
    panel(c, (402, 448, 430, 498), 4, (grey(0x5A), opaque), (grey(0x6A), opaque), 1.0,
          margins=(2, 1, 3, 1))  # scroll_thumb
    panel(c, (440, 448, 468, 498), 4, (ACCENT, opaque), ((0x9A, 0xC4, 0xEA), opaque), 1.0,
          margins=(2, 1, 3, 1))  # scroll_thumb_pressed
    # Tracks: the cross-section is stretched whole, the ends are kept.
    panel(c, (412, 540, 428, 686), 6, (grey(0x2A), opaque), (grey(0x48), opaque), 1.5)  # track_vertical
    panel(c, (394, 540, 410, 686), 6, (FILL_BLUE, opaque), ((0x9A, 0xC8, 0xEE), opaque), 1.5)  # track_vertical_fill
    panel(c, (540, 534, 686, 550), 6, (grey(0x2A), opaque), (grey(0x48), opaque), 1.5)  # track_horizontal
    panel(c, (540, 516, 686, 532), 6, (FILL_BLUE, opaque), ((0x9A, 0xC8, 0xEE), opaque), 1.5)  # track_horizontal_fill
    panel(c, (472, 642, 676, 688), 16, (grey(0x22), opaque), (grey(0x4A), opaque))  # progress_track
    panel(c, (468, 584, 674, 626), 14, (PROGRESS_BLUE, opaque), ((0xA8, 0xDA, 0xF0), opaque))  # progress_fill
    panel(c, (500, 12, 612, 112), 10, (grey(0x1A), opaque), (grey(0x48), opaque))  # popup_frame
    panel(c, (650, 128, 784, 204), 6, (SELECTION, opaque), ((0x4A, 0x7A, 0xC0), opaque))  # popup_item_selected

    # Check boxes and radio buttons, 32 x 32.
    check_box(c, (10, 256, 42, 288), False, WHITE, False)  # check_unchecked
    check_box(c, (50, 256, 82, 288), True, ACCENT, True)  # check_checked_hovered
    check_box(c, (90, 256, 122, 288), True, WHITE, False)  # check_checked
    radio(c, (138, 256, 170, 288), False, WHITE, False)  # radio_unchecked
    radio(c, (178, 256, 210, 288), True, ACCENT, True)  # radio_checked_hovered
    radio(c, (218, 256, 250, 288), True, WHITE, False)  # radio_checked

    # Arrow glyphs.
    arrow(c, (342, 234, 378, 264), [[(8, 21), (28, 21), (18, 9)]], GLYPH)  # scroll_arrow_up
    arrow(c, (342, 278, 378, 308), [[(8, 9), (28, 9), (18, 21)]], GLYPH)  # scroll_arrow_down
    arrow(c, (340, 360, 370, 396), [[(20, 8), (20, 28), (8, 18)]], GLYPH)  # spin_arrow_left
    arrow(c, (384, 360, 414, 396), [[(10, 8), (10, 28), (22, 18)]], GLYPH)  # spin_arrow_right
    updown = [[(8, 17), (22, 17), (15, 9)], [(8, 23), (22, 23), (15, 31)]]
    arrow(c, (298, 438, 328, 478), updown, GLYPH, plate=(grey(0x30), 0.35))  # combo_arrow
    arrow(c, (298, 484, 328, 524), updown, (0xB4, 0xDC, 0xFA), plate=((0x28, 0x3C, 0x50), 0.5),
          glow=GLOW)  # combo_arrow_active

    knob(c, (360, 658, 384, 682), False)  # knob
    knob(c, (360, 626, 384, 650), True)  # knob_active

    # Test artwork below the production regions.
    calibration_patch(c, 0, 700)
    return c


# ---------------------------------------------------------------------------
# Background texture


def hash01(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 0xFFFF


def value_noise(x, y, period, columns, rows, seed):
    """Smooth noise on a lattice of `period` pixels that wraps after columns
    x rows cells, so the texture tiles without a seam."""
    gx, gy = x / period, y / period
    ix, iy = int(gx), int(gy)
    fx, fy = gx - ix, gy - iy
    fx = fx * fx * (3 - 2 * fx)
    fy = fy * fy * (3 - 2 * fy)
    x0, x1 = ix % columns, (ix + 1) % columns
    y0, y1 = iy % rows, (iy + 1) % rows
    top = hash01(x0, y0, seed) * (1 - fx) + hash01(x1, y0, seed) * fx
    bottom = hash01(x0, y1, seed) * (1 - fx) + hash01(x1, y1, seed) * fx
    return top * (1 - fy) + bottom * fy


def draw_background():
    width, height = BACKGROUND_SIZE
    c = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            coarse = value_noise(x, y, 100, 8, 7, 11) - 0.5
            fine = value_noise(x, y, 25, 32, 28, 23) - 0.5
            grain = hash01(x, y, 37) - 0.5
            level = 0x1E + coarse * 6 + fine * 4 + grain * 5
            v = max(0, min(255, int(level + 0.5)))
            # A faint cool tint keeps the grey from looking flat.
            c.put(x, y, (v, v, min(255, v + 1), 255))
    return c


# ---------------------------------------------------------------------------
# PNG


def png_bytes(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    row = canvas.width * 4
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)  # filter: none
        raw += canvas.pixels[y * row:(y + 1) * row]
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def png_pixels(data):
    """(width, height, RGBA bytes) of an 8-bit RGBA, non-interlaced PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    width = height = None
    idat = bytearray()
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                raise ValueError("not 8-bit RGBA without interlace")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(bytes(idat))
    row = width * 4
    out = bytearray()
    prev = bytearray(row)
    for y in range(height):
        kind = raw[y * (row + 1)]
        line = bytearray(raw[y * (row + 1) + 1:(y + 1) * (row + 1)])
        for i in range(row):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError("unknown PNG filter")
        out += line
        prev = line
    return width, height, bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", help="folder to write the two PNG files into")
    group.add_argument("--check", help="folder whose PNG files must match")
    args = parser.parse_args()

    atlases = {"vidovuda.png": draw_widget_atlas(), "vidadira.png": draw_background()}
    folder = args.out or args.check
    failed = False
    for name, canvas in atlases.items():
        path = f"{folder}/{name}"
        if args.out:
            with open(path, "wb") as f:
                f.write(png_bytes(canvas))
            continue
        try:
            with open(path, "rb") as f:
                width, height, pixels = png_pixels(f.read())
        except (OSError, ValueError, zlib.error) as error:
            print(f"{path}: {error}", file=sys.stderr)
            failed = True
            continue
        if (width, height) != (canvas.width, canvas.height) or pixels != bytes(canvas.pixels):
            print(f"{path}: pixels differ from the generator's; regenerate with --out", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
