#!/usr/bin/env python3
"""Draws Trivalen's pictures: res/files.bmp, res/process.bmp and res/trivalen.ico.

Run from the repository root: python3 tools/make_pictures.py
Everything is drawn from code, so the output is the same on every run.
"""

import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "res")

# The standard Windows 16-colour palette, in its usual order.
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
CLEAR = MAGENTA


# ---------------------------------------------------------------- pixel art

class Cells:
    """A grid of palette indices."""

    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return CLEAR

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if (x0, y0) == (x1, y1):
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def stamp(self, rows, legend, dx=0, dy=0):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch != ".":
                    self.put(dx + i, dy + j, legend[ch])

    def outline(self, c, diagonal=True):
        """Rings everything drawn so far with colour c."""
        near = [(-1, 0), (1, 0), (0, -1), (0, 1)]
        if diagonal:
            near += [(-1, -1), (1, -1), (-1, 1), (1, 1)]
        ring = [(x, y) for y in range(self.h) for x in range(self.w)
                if self.px[y][x] == CLEAR and
                any(self.get(x + a, y + b) != CLEAR for a, b in near)]
        for x, y in ring:
            self.put(x, y, c)

    def tear(self, edge, ink):
        """Drops everything above edge[x] in each column and inks the ragged cut."""
        for x in range(self.w):
            for y in range(edge[x]):
                self.px[y][x] = CLEAR
        for x in range(self.w):
            top = edge[x]
            if self.get(x, top) == CLEAR:
                continue
            # Where the cut steps by more than a pixel, the gap is inked too,
            # so the outline stays closed.
            reach = max(edge[x - 1] if x > 0 else top, edge[x + 1] if x + 1 < self.w else top)
            for y in range(top, max(top, reach - 1) + 1):
                if self.get(x, y) != CLEAR:
                    self.px[y][x] = ink

    def copy(self):
        other = Cells(self.w, self.h)
        other.px = [row[:] for row in self.px]
        return other

    def paste(self, other, dx, dy):
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x] != CLEAR:
                    self.put(dx + x, dy + y, other.px[y][x])


def inside(pts, x, y):
    hit = False
    n = len(pts)
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def page(text_from=0):
    c = Cells(16, 16)
    # The page is x 2..13, y 0..15 with a 4-pixel fold at the top right.
    c.rect(3, 1, 12, 14, WHITE)
    c.frame(2, 0, 13, 15, BLACK)
    c.rect(10, 0, 13, 3, CLEAR)
    c.line(9, 0, 13, 4, BLACK)
    c.line(9, 0, 9, 4, BLACK)
    c.line(9, 4, 13, 4, BLACK)
    c.put(10, 2, WHITE)
    c.put(10, 3, SILVER)
    c.put(11, 3, SILVER)
    c.rect(12, 5, 12, 14, SILVER)
    c.rect(3, 14, 12, 14, SILVER)
    for y, x1 in ((3, 7), (6, 11), (8, 10), (10, 11), (12, 9)):
        if y >= text_from:
            c.rect(4, y, x1, y, GREY)
    return c


def folder():
    c = Cells(16, 16)
    c.stamp([
        "..KKKKK.........",
        ".KWYYYYK........",
        ".KWYYYYYKKKKKK..",
        ".KWWWWWWWWWWWWK.",
        ".KWYYYYYYYYYYOK.",
        ".KWYYYYYYYYYYOK.",
        ".KWYYYYYYYYYYOK.",
        ".KWYYYYYYYYYYOK.",
        ".KWYYYYYYYYYYOK.",
        ".KWYYYYYYYYYYOK.",
        ".KWYYYYYYYYYYOK.",
        ".KOOOOOOOOOOOOK.",
        "..KKKKKKKKKKKK..",
    ], {"K": BLACK, "W": WHITE, "Y": YELLOW, "O": OLIVE}, 0, 2)
    return c


# Slanting cuts with small uneven teeth look torn rather than trimmed; the
# page's keeps clear of the text lines that are left.
PAGE_TEAR = [4, 4, 4, 5, 4, 5, 6, 5, 6, 7, 6, 6, 7, 8, 8, 8]
FOLDER_TEAR = [6, 6, 7, 6, 7, 8, 7, 8, 8, 9, 8, 9, 10, 9, 10, 10]


def torn(picture, edge):
    c = picture.copy()
    c.tear(edge, BLACK)
    return c


def tick():
    mark = Cells(16, 16)
    mark.stamp([
        ".......LL",
        "......LLG",
        ".....LLG.",
        "LL..LLG..",
        "GLLLLG...",
        ".GLLG....",
        "..GG.....",
    ], {"L": LIME, "G": GREEN}, 1, 7)
    mark.outline(BLACK)
    return mark


def cross():
    mark = Cells(16, 16)
    mark.stamp([
        "RR...RR",
        "RRR.RRR",
        ".RRRRR.",
        "..RRR..",
        ".RRRRR.",
        "RRR.RRR",
        "RR...RR",
    ], {"R": RED}, 1, 8)
    mark.outline(BLACK)
    return mark


def warning():
    mark = Cells(16, 16)
    # 12 wide and 10 high, its foot on the bottom row of the cell; the even
    # width lets the mark be two pixels wide.
    for r in range(10):
        half = (r + 1) // 2
        mark.rect(5 - half, 6 + r, 6 + half, 6 + r, YELLOW)
        mark.put(5 - half, 6 + r, BLACK)
        mark.put(6 + half, 6 + r, BLACK)
    mark.rect(0, 15, 11, 15, BLACK)
    mark.rect(5, 9, 6, 11, BLACK)
    mark.rect(5, 13, 6, 13, BLACK)
    return mark


def hourglass():
    mark = Cells(16, 16)
    mark.stamp([
        "KKKKKKKKK",
        ".KWWWWWK.",
        ".KYYYYYK.",
        "..KYYYK..",
        "...KYK...",
        "...KYK...",
        "..KWYWK..",
        ".KWWYWWK.",
        ".KYYYYYK.",
        "KKKKKKKKK",
    ], {"K": BLACK, "W": WHITE, "Y": YELLOW}, 0, 6)
    return mark


def strip(pictures):
    out = Cells(16 * len(pictures), 16)
    for i, p in enumerate(pictures):
        out.paste(p, 16 * i, 0)
    return out


def write_bmp(path, cells, bits, palette):
    row = ((cells.w * bits + 31) // 32) * 4
    data = bytearray()
    for y in range(cells.h - 1, -1, -1):
        line = bytearray(row)
        for x in range(cells.w):
            v = cells.px[y][x]
            if bits == 8:
                line[x] = v
            else:
                line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        data += line
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, cells.w, cells.h, 1, bits, 0,
                       len(data), 2835, 2835, len(palette), 0)
    with open(path, "wb") as f:
        f.write(head + info + colours + bytes(data))


def files_bmp():
    return strip([page(), torn(page(text_from=8), PAGE_TEAR), folder(), torn(folder(), FOLDER_TEAR),
                  tick(), cross(), warning(), hourglass()])


# The 256-colour palette starts with the 16 standard colours; a title-bar
# gradient follows, and the rest stays black.
TITLE_FIRST = 16
TITLE_STEPS = 12


def process_palette():
    pal = list(VGA)
    dark, light = (10, 36, 106), (166, 202, 240)
    for i in range(TITLE_STEPS):
        t = i / (TITLE_STEPS - 1)
        pal.append(tuple(round(a + (b - a) * t) for a, b in zip(dark, light)))
    pal += [(0, 0, 0)] * (256 - len(pal))
    return pal


def window():
    c = Cells(16, 16)
    c.rect(0, 1, 15, 14, SILVER)
    c.frame(0, 1, 15, 14, BLACK)
    for x in range(1, 15):
        shade = TITLE_FIRST + (x - 1) * (TITLE_STEPS - 1) // 13
        c.rect(x, 2, x, 4, shade)
    c.rect(2, 3, 6, 3, WHITE)
    c.rect(12, 3, 13, 3, WHITE)
    c.rect(2, 6, 13, 12, WHITE)
    c.frame(1, 5, 14, 13, SILVER)
    c.line(2, 6, 13, 6, GREY)
    c.line(2, 6, 2, 12, GREY)
    return c


def process_bmp():
    return strip([window(), warning()])


# --------------------------------------------------------------------- icon

def polygon_distance(pts, x, y):
    """Signed distance to a polygon, negative inside."""
    best = float("inf")
    n = len(pts)
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        ex, ey = x1 - x0, y1 - y0
        wx, wy = x - x0, y - y0
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        dx, dy = wx - ex * t, wy - ey * t
        best = min(best, dx * dx + dy * dy)
    d = math.sqrt(best)
    return -d if inside(pts, x, y) else d


class Canvas:
    """A supersampled RGBA canvas; shapes are painted back to front."""

    def __init__(self, size, sub):
        self.size, self.sub = size, sub
        n = size * sub
        self.n = n
        self.rgba = [[(0.0, 0.0, 0.0, 0.0)] * n for _ in range(n)]

    def paint(self, pts, colour, inset=0.0, pad=0.0):
        """Paints the polygon, shrunk by inset pixels or grown by pad.
        colour(x, y, d) gives (r, g, b, a) in 0..1 for a point at distance d."""
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        grow = pad + 1
        lo_x = max(0, int((min(xs) - grow) * self.sub))
        hi_x = min(self.n, int((max(xs) + grow) * self.sub) + 1)
        lo_y = max(0, int((min(ys) - grow) * self.sub))
        hi_y = min(self.n, int((max(ys) + grow) * self.sub) + 1)
        for j in range(lo_y, hi_y):
            y = (j + 0.5) / self.sub
            row = self.rgba[j]
            for i in range(lo_x, hi_x):
                x = (i + 0.5) / self.sub
                if pad == 0.0 and inset == 0.0:
                    if not inside(pts, x, y):
                        continue
                    d = 0.0
                else:
                    d = polygon_distance(pts, x, y)
                    if d >= pad - inset:
                        continue
                r, g, b, a = colour(x, y, d)
                if a <= 0:
                    continue
                pr, pg, pb, pa = row[i]
                k = 1 - a
                row[i] = (r * a + pr * k, g * a + pg * k, b * a + pb * k, a + pa * k)

    def pixels(self):
        """Averages the subsamples; returns rows of (r, g, b, a) bytes."""
        s = self.sub
        out = []
        for y in range(self.size):
            line = []
            for x in range(self.size):
                tr = tg = tb = ta = 0.0
                for j in range(y * s, y * s + s):
                    for i in range(x * s, x * s + s):
                        r, g, b, a = self.rgba[j][i]
                        tr += r
                        tg += g
                        tb += b
                        ta += a
                if ta <= 0:
                    line.append((0, 0, 0, 0))
                    continue
                line.append((round(255 * tr / ta), round(255 * tg / ta),
                             round(255 * tb / ta), round(255 * ta / (s * s))))
            out.append(line)
        return out


def rgb(hex_colour, a=1.0):
    v = int(hex_colour, 16)
    return ((v >> 16) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255, a)


def solid(hex_colour, a=1.0):
    c = rgb(hex_colour, a)
    return lambda x, y, d: c


def vertical(top, bottom, y0, y1):
    a, b = rgb(top), rgb(bottom)

    def colour(x, y, d):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(p + (q - p) * t for p, q in zip(a, b))
    return colour


def arrow_outline(cx, cy, radius, width, start, sweep, head):
    """An arc of the given width ending in an arrowhead, as one polygon.
    Angles are in degrees, clockwise on screen from the positive x axis."""
    steps = max(8, int(abs(sweep) / 6))
    ro, ri = radius + width / 2, radius - width / 2
    outer, inner = [], []
    for k in range(steps + 1):
        t = math.radians(start + sweep * k / steps)
        outer.append((cx + ro * math.cos(t), cy + ro * math.sin(t)))
        inner.append((cx + ri * math.cos(t), cy + ri * math.sin(t)))
    end = math.radians(start + sweep)
    # The tip lies on the circle itself, a little beyond the end of the arc.
    ahead = end + math.copysign(1.05 * head / radius, sweep)
    tip = (cx + radius * math.cos(ahead), cy + radius * math.sin(ahead))
    ux, uy = math.cos(end), math.sin(end)
    wing_out = (cx + (radius + head) * ux, cy + (radius + head) * uy)
    wing_in = (cx + (radius - head) * ux, cy + (radius - head) * uy)
    return outer + [wing_out, tip, wing_in] + inner[::-1]


def page_outline(x0, y0, x1, y1, fold):
    return [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]


# Per size: the page (left, top, right, bottom, fold), its text lines
# (left, top, right, thickness), the ring of arrows (centre x, centre y,
# radius, width, half-width of the head) and the widths of the outlines.
ICON_LAYOUT = {
    32: dict(page=(3, 1, 24, 30, 7),
             text=[(6, 5, 15, 1), (6, 10, 20, 1), (6, 13, 20, 1), (6, 16, 17, 1),
                   (6, 19, 14, 1), (6, 22, 12, 1), (6, 25, 12, 1)],
             ring=(21.5, 20.5, 6.9, 4.0, 4.3), line=1.0, edge=1.0, sub=4),
    48: dict(page=(4, 1, 35, 45, 10),
             text=[(9, 7, 22, 2), (9, 14, 30, 2), (9, 19, 30, 2), (9, 24, 25, 2),
                   (9, 29, 20, 2), (9, 34, 18, 2), (9, 39, 18, 2)],
             ring=(32.0, 31.0, 10.4, 6.0, 6.2), line=1.25, edge=1.25, sub=4),
}


# At 16 pixels smooth shapes blur, so that size is drawn pixel by pixel.
ICON16_PAGE = [
    ".DDDDDDDD.......",
    ".DWWWWWWDD......",
    ".DWTTTTWDFD.....",
    ".DWWWWWWDFFD....",
    ".DWTTTTTDDDDD...",
    ".DWWWWWWWWWWD...",
    ".DWTTTTTTTWWD...",
    ".DWWWWWWWWWWD...",
    ".DWTTWWWWWWWD...",
    ".DWWWWWWWWWWD...",
    ".DWWWWWWWWWwD...",
    ".DWWWWWWWWwwD...",
    ".DWWWWWWWwwwD...",
    ".DWWWWWWwwwwD...",
    ".DwwwwwwwwwwD...",
    ".DDDDDDDDDDDD...",
]
# Green climbs the left side and points right at the top; blue comes down
# the right side and points left at the bottom.
ICON16_RING = [
    ".....G.....",
    "...GGGG....",
    "..GGGGGG...",
    ".GG..GG....",
    ".GG..G..BB.",
    ".GG.....BB.",
    ".GG..B..BB.",
    "....BB..BB.",
    "...BBBBBB..",
    "....BBBB...",
    ".....B.....",
]
ICON16_COLOURS = {
    "D": "56606E", "W": "FFFFFF", "w": "E2E8F0", "F": "BAC5D3", "T": "93A6BF",
    "G": "34A034", "B": "2766CF",
}


def icon16():
    grid = [[None] * 16 for _ in range(16)]
    for y, row in enumerate(ICON16_PAGE):
        for x, ch in enumerate(row):
            if ch != ".":
                grid[y][x] = rgb(ICON16_COLOURS[ch])
    for y, row in enumerate(ICON16_RING):
        for x, ch in enumerate(row):
            if ch != ".":
                grid[y + 5][x + 4] = rgb(ICON16_COLOURS[ch])
    return [[(0, 0, 0, 0) if c is None else tuple(round(v * 255) for v in c) for c in row]
            for row in grid]


def icon_image(size):
    if size == 16:
        return icon16()
    lay = ICON_LAYOUT[size]
    cv = Canvas(size, lay["sub"])
    line = lay["line"]
    px0, py0, px1, py1, fold = lay["page"]
    body = page_outline(px0, py0, px1, py1, fold)
    soft = size / 24.0
    shadow = [(x + soft, y + soft) for x, y in body]
    cv.paint(shadow, lambda x, y, d: (0, 0, 0, 0.3 * max(0.0, min(1.0, 0.5 - d / (2 * soft)))),
             pad=soft)
    cv.paint(body, solid("56606E"))
    cv.paint(body, vertical("FFFFFF", "D8E0EA", py0, py1), inset=line)
    flap = [(px1 - fold, py0), (px1, py0 + fold), (px1 - fold, py0 + fold)]
    cv.paint(flap, solid("56606E"))
    cv.paint(flap, vertical("F6F8FB", "B4C0CF", py0, py0 + fold), inset=line)
    for lx0, ly, lx1, thick in lay["text"]:
        cv.paint([(lx0, ly), (lx1, ly), (lx1, ly + thick), (lx0, ly + thick)],
                 solid("93A6BF"))

    # Two arrows chasing each other round a circle: one file takes another's place.
    cx, cy, radius, width, head = lay["ring"]
    reach = math.degrees(1.05 * head / radius)
    sweep = 180 - reach - 8
    # The heads sit at the top and the bottom, as in the 16-pixel picture.
    green = arrow_outline(cx, cy, radius, width, 262 - sweep, sweep, head)
    blue = arrow_outline(cx, cy, radius, width, 82 - sweep, sweep, head)
    edge = lay["edge"]
    top, bottom = cy - radius - width, cy + radius + width
    for pts, dark, light, deep in ((green, "17621A", "9BE36B", "2C9430"),
                                   (blue, "123A8A", "8CC8FF", "1E5AC4")):
        cv.paint(pts, solid(dark))
        cv.paint(pts, vertical(light, deep, top, bottom), inset=edge)
    return cv.pixels()


def write_ico(path, sizes):
    images = []
    for size in sizes:
        px = icon_image(size)
        xor = bytearray()
        for y in range(size - 1, -1, -1):
            for r, g, b, a in px[y]:
                xor += bytes((b, g, r, a))
        mask_row = ((size + 31) // 32) * 4
        mask = bytearray()
        for y in range(size - 1, -1, -1):
            line = bytearray(mask_row)
            for x in range(size):
                if px[y][x][3] == 0:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                           len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, info + bytes(xor) + bytes(mask)))
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                               len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(head + entries + b"".join(blob for _, blob in images))


def main():
    write_bmp(os.path.join(RES, "files.bmp"), files_bmp(), 4, VGA)
    write_bmp(os.path.join(RES, "process.bmp"), process_bmp(), 8, process_palette())
    write_ico(os.path.join(RES, "trivalen.ico"), [16, 32, 48])


if __name__ == "__main__":
    main()
