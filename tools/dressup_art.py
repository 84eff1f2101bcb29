#!/usr/bin/env python3
"""Writes the dress-up's item art: assets-src/art/dressup/<family>/btn_<n>.svg (4 families x 12),
the plain shirt the guest arrives in (dressup/dress_base.svg) and the four family buttons
(scenes/dressup_btn_<family>.svg, each showing one of its family's items).

The SVG files are committed; run this again after changing a drawing here:

    python3 tools/dressup_art.py            (from the repository root)

Each family is drawn in the units of the part it goes on, so one canvas lines up with the guest:

    family   drawn in            viewBox (x y w h)   image px   item scale   part scale
    dress    man_body units      0 -20 360 340       900x850    0.1 grid     0.4  (on "center")
    glasses  man_head units      30 116 240 120      336x168    0.3 grid     1/1.4 (on "head")
    beard    man_head units      20 160 260 240      325x300    0.3 grid     0.8  (on "head")
    cap      man_head units      0 -80 300 220       480x352    0.2 grid     0.625 (on "head")

The images are larger than they show on the guest so that the grid's small item scales stay sharp.
Style as assets-src/ART.md: cocoa outlines, bright top-lit fills, a white shine.
"""

import math
import os
import sys

INK = "#5b3425"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets-src", "art")

FAMILIES = {
    # name: (viewBox, width, height)
    "dress": ((0, -20, 360, 340), 900, 850),
    "glasses": ((30, 116, 240, 120), 336, 168),
    "beard": ((20, 160, 260, 240), 325, 300),
    "cap": ((0, -80, 300, 220), 480, 352),
}


# --- helpers -----------------------------------------------------------------------------------

class Art:
    """One drawing: its gradient definitions and its shapes."""

    def __init__(self, prefix=""):
        self.defs = []
        self.body = []
        self.prefix = prefix
        self.count = 0

    def grad(self, top, bottom, horizontal=False):
        """A top-lit linear gradient; returns its url()."""
        self.count += 1
        gid = f"{self.prefix}g{self.count}"
        x2, y2 = ("1", "0") if horizontal else ("0", "1")
        self.defs.append(
            f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')
        return f"url(#{gid})"

    def clip(self, d):
        self.count += 1
        cid = f"{self.prefix}c{self.count}"
        self.defs.append(f'<clipPath id="{cid}"><path d="{d}"/></clipPath>')
        return f"url(#{cid})"

    def add(self, text):
        self.body.append(text)

    def path(self, d, fill, width=6, extra=""):
        self.add(f'<path d="{d}" fill="{fill}" stroke="{INK}" stroke-width="{width}" '
                 f'stroke-linejoin="round" stroke-linecap="round" {extra}/>')

    def line(self, d, color, width, extra=""):
        self.add(f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{width}" '
                 f'stroke-linecap="round" stroke-linejoin="round" {extra}/>')

    def circle(self, cx, cy, r, fill, width=5, extra=""):
        stroke = f'stroke="{INK}" stroke-width="{width}"' if width else ""
        self.add(f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" {stroke} {extra}/>')

    def ellipse(self, cx, cy, rx, ry, fill, width=5, extra=""):
        stroke = f'stroke="{INK}" stroke-width="{width}"' if width else ""
        self.add(f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{fill}" {stroke} {extra}/>')

    def shine(self, d, width=7, opacity=0.6):
        self.line(d, "#ffffff", width, f'opacity="{opacity}"')

    def group(self, clip, fn):
        self.add(f'<g clip-path="{clip}">')
        fn()
        self.add("</g>")

    def svg(self, viewbox, width, height, comment):
        x, y, w, h = viewbox
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
                f'viewBox="{x} {y} {w} {h}">\n  <!-- {comment} -->\n'
                f'  <defs>{"".join(self.defs)}</defs>\n  ' + "\n  ".join(self.body) + "\n</svg>\n")


def star(cx, cy, outer, inner, points=5, turn=-90):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + i * 180 / points)
        pts.append(f"{cx + r * math.cos(a):.1f} {cy + r * math.sin(a):.1f}")
    return "M" + " L".join(pts) + " Z"


def heart(cx, cy, s):
    """A heart about 2s wide, point down, centred on (cx, cy)."""
    return (f"M{cx} {cy + s * 0.9} C{cx - s * 1.1} {cy + s * 0.1} {cx - s * 1.1} {cy - s * 0.9} {cx} {cy - s * 0.35} "
            f"C{cx + s * 1.1} {cy - s * 0.9} {cx + s * 1.1} {cy + s * 0.1} {cx} {cy + s * 0.9} Z")


def flower(a, cx, cy, r, petal, middle="#ffd23f", width=4):
    for i in range(5):
        ang = math.radians(i * 72 - 90)
        a.ellipse(f"{cx + r * math.cos(ang):.1f}", f"{cy + r * math.sin(ang):.1f}", r * 0.75, r * 0.75, petal, width)
    a.circle(cx, cy, r * 0.6, middle, width)


# --- dresses (man_body units: neck x 150-210 from the top, shoulders, the bust cut at y 320) ---

NECK = "M150 -20 V84 H210 V-20 Z"
TORSO = "M128 50 C86 56 48 68 32 104 C18 140 12 220 8 320 H352 C348 220 342 140 328 104 C312 68 274 56 232 50"
ROUND = TORSO + " Q180 100 128 50 Z"
VNECK = TORSO + " L180 150 Z"
DEEPV = TORSO + " L180 200 Z"


def neck(a):
    """No neck in the outfits: the layout draws one neck ("center"/"neck", scenes/dressup_neck.png)
    behind every outfit, so the shelf's thumbnails show no neck stub."""


def garment(a, d, top, bottom, details=None, width=7):
    """The shirt shape in a top-lit fill, its details clipped inside it, then its outline again."""
    a.add(f'<path d="{d}" fill="{a.grad(top, bottom)}"/>')
    if details:
        a.group(a.clip(d), details)
    a.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="{width}" stroke-linejoin="round"/>')


def shoulder_shine(a):
    a.shine("M52 150 C66 112 98 88 130 80", 10, 0.4)


def dress_base(a):
    neck(a)

    def d():
        a.line("M120 110 C110 170 104 240 100 320", "#d9e2ea", 6)
        a.line("M240 110 C250 170 256 240 260 320", "#d9e2ea", 6)
        a.path("M220 180 H268 V226 C268 236 220 236 220 226 Z", "#eef3f7", 4)
        shoulder_shine(a)
    garment(a, ROUND, "#ffffff", "#dfe7ee", d)
    a.line("M130 54 Q180 104 230 54", "#cfd9e2", 6)


def dress_hero(a):
    neck(a)

    def d():
        a.add(f'<rect x="0" y="292" width="360" height="40" fill="#ffd23f" stroke="{INK}" stroke-width="6"/>')
        shoulder_shine(a)
    garment(a, ROUND, "#ff6b85", "#d62246", d)
    # the blue cape falls over both shoulders
    cape = a.grad("#5fb4ff", "#2a6fd6")
    a.path("M100 58 C64 64 40 76 30 104 C16 140 10 220 6 320 H58 C60 230 66 150 86 112 C94 94 100 76 100 58 Z", cape, 6)
    a.path("M260 58 C296 64 320 76 330 104 C344 140 350 220 354 320 H302 C300 230 294 150 274 112 C266 94 260 76 260 58 Z",
           cape, 6)
    a.circle(180, 200, 52, a.grad("#fff7b0", "#ffd23f"), 6)
    a.path("M192 158 L160 206 H182 L168 244 L204 192 H182 Z", "#ff4d6d", 5)
    a.circle(94, 100, 14, "#ffd23f", 5)
    a.circle(266, 100, 14, "#ffd23f", 5)


def dress_sailor(a):
    neck(a)

    def d():
        a.path("M20 80 L120 60 L180 190 L240 60 L340 80 L360 150 L250 170 L180 250 L110 170 L0 150 Z",
               a.grad("#4f9dff", "#2a5fc8"), 6)
        a.line("M30 132 L110 150 L180 228 L250 150 L330 132", "#ffffff", 6)
        a.line("M26 112 L118 134 L180 206", "#ffffff", 4)
        a.line("M334 112 L242 134 L180 206", "#ffffff", 4)
        shoulder_shine(a)
    garment(a, VNECK, "#ffffff", "#dde6f0", d)
    a.path("M162 176 L198 176 L210 230 L180 214 L150 230 Z", "#ff4d6d", 5)
    a.path("M168 170 H192 V192 H168 Z", "#ff4d6d", 5)


def dress_raincoat(a):
    neck(a)

    def d():
        a.line("M180 90 V330", "#c98a00", 6)
        for y in (150, 210, 270):
            a.circle(204, y, 11, "#2a5fc8", 5)
        a.path("M60 250 H140 V300 H60 Z", "#ffe27a", 5)
        a.path("M220 250 H300 V300 H220 Z", "#ffe27a", 5)
        a.line("M60 262 H140 M220 262 H300", "#c98a00", 4)
        shoulder_shine(a)
    garment(a, ROUND, "#ffe35c", "#f5b400", d)
    a.path("M128 50 L180 100 L150 126 L104 70 Z", "#ffe35c", 6)
    a.path("M232 50 L180 100 L210 126 L256 70 Z", "#ffe35c", 6)


def dress_dino(a):
    neck(a)

    def d():
        a.ellipse(180, 270, 78, 96, a.grad("#e6ffc8", "#b8ec8a"), 5)
        for y in (200, 240, 280, 320):
            a.line(f"M{116 + (y - 200) * 0.05} {y} Q180 {y + 12} {244 - (y - 200) * 0.05} {y}", "#8cc96a", 4)
        for cx, cy in ((70, 170), (300, 200), (60, 270), (310, 290), (96, 120)):
            a.circle(cx, cy, 12, "#3f9a3f", 0, 'opacity="0.6"')
        shoulder_shine(a)
    garment(a, ROUND, "#9af07c", "#45a845", d)
    # spikes standing on the shoulder line, from the neck out to each arm
    for x, y, ang in ((100, 60, -20), (64, 74, -40), (38, 102, -60), (260, 60, 20), (296, 74, 40), (322, 102, 60)):
        a.path(f"M-16 6 L0 -30 L16 6 Z", a.grad("#ffc06a", "#ff8a00"), 5, f'transform="translate({x} {y}) rotate({ang})"')
    for x in (150, 166, 194, 210):
        y = 50 + 100 * ((x - 128) / 104) * (1 - (x - 128) / 104) - 2
        a.path(f"M{x - 7} {y:.1f} l7 13 l7 -13 z", "#ffffff", 3)


def dress_princess(a):
    neck(a)

    def d():
        for x in range(0, 380, 26):
            a.circle(x, 320, 14, "#ffd6ea", 4)
        for cx, cy in ((90, 200), (270, 210), (120, 280), (250, 290), (70, 260), (300, 150)):
            a.path(star(cx, cy, 9, 4), "#ffffff", 0, 'opacity="0.85"')
        shoulder_shine(a)
    garment(a, ROUND, "#ffb0d0", "#ff5c9e", d)
    a.circle(58, 108, 40, a.grad("#ffd6ea", "#ff8fc0"), 6)
    a.circle(302, 108, 40, a.grad("#ffd6ea", "#ff8fc0"), 6)
    a.shine("M36 100 A26 26 0 0 1 58 80", 6)
    a.shine("M280 100 A26 26 0 0 1 302 80", 6)
    for i in range(9):
        t = i / 8
        x = 128 + 104 * t
        y = 50 + 4 * (1 - (2 * t - 1) ** 2) * 22 * 0.0 + 100 * t * (1 - t) * 2 * 0.5
        a.circle(f"{x:.1f}", f"{y + 4:.1f}", 9, "#ffffff", 3)
    a.line("M138 70 Q180 130 222 70", "#ffd23f", 4)
    a.path(heart(180, 128, 16), "#ffd23f", 4)


def dress_tux(a):
    neck(a)

    def d():
        a.path("M128 40 L180 210 L232 40 Z", "#ffffff", 4)
        a.line("M180 120 V210", "#d9e2ea", 4)
        for y in (140, 176):
            a.circle(180, y, 5, "#23232e", 0)
        a.path("M128 44 L160 140 L120 170 L150 200 L180 230 L100 320 H60 L96 150 Z", a.grad("#5a5a6e", "#2e2e3a"), 5)
        a.path("M232 44 L200 140 L240 170 L210 200 L180 230 L260 320 H300 L264 150 Z", a.grad("#5a5a6e", "#2e2e3a"), 5)
        a.path("M250 200 H292 L288 214 H254 Z", "#ffffff", 4)
        a.line("M60 150 C70 120 96 96 124 88", "#ffffff", 8, 'opacity="0.25"')
    garment(a, VNECK, "#4a4a5a", "#23232e", d)
    a.path("M180 96 L146 78 L146 116 Z", "#ff4d6d", 5)
    a.path("M180 96 L214 78 L214 116 Z", "#ff4d6d", 5)
    a.circle(180, 96, 9, "#d62246", 5)
    flower(a, 116, 176, 9, "#ff8fc0", "#ffd23f", 3)


def dress_stripes(a):
    neck(a)

    def d():
        for i, y in enumerate(range(60, 330, 40)):
            a.add(f'<rect x="0" y="{y}" width="360" height="20" fill="#ffffff" opacity="0.9"/>')
        a.path(star(250, 190, 30, 14), a.grad("#fff7b0", "#ffd23f"), 5)
        shoulder_shine(a)
    garment(a, ROUND, "#ffb347", "#ff7a00", d)
    a.line("M132 56 Q180 108 228 56", "#2a9fd6", 8)


def dress_wizard(a):
    neck(a)

    def d():
        for cx, cy, r in ((70, 150, 14), (280, 130, 12), (100, 260, 12), (270, 250, 15), (50, 220, 9), (310, 310, 10)):
            a.path(star(cx, cy, r, r * 0.45), "#ffd23f", 3)
        for cx, cy in ((120, 200), (250, 180)):
            a.add(f'<path d="M{cx} {cy - 18} A18 18 0 1 0 {cx} {cy + 18} A13 13 0 1 1 {cx} {cy - 18} Z" '
                  f'fill="#fff7b0" stroke="{INK}" stroke-width="3"/>')
        shoulder_shine(a)
    garment(a, DEEPV, "#c48cff", "#7a3fcf", d)
    a.path("M128 50 L180 200 L190 200 L140 48 Z", "#ffd23f", 4)
    a.path("M232 50 L180 200 L170 200 L220 48 Z", "#ffd23f", 4)
    a.path("M150 84 L180 200 L210 84 Q180 100 150 84 Z", "#5a2a9a", 0, 'opacity="0.0"')


def dress_jersey(a):
    neck(a)

    def d():
        a.path("M0 60 C40 60 70 80 90 120 L60 330 H0 Z", a.grad("#4f9dff", "#2a5fc8"), 5)
        a.path("M360 60 C320 60 290 80 270 120 L300 330 H360 Z", a.grad("#4f9dff", "#2a5fc8"), 5)
        a.line("M148 170 V262", "#2a5fc8", 18)
        a.line("M140 184 L150 170", "#2a5fc8", 14)
        a.ellipse(206, 216, 24, 44, "none", 0, 'stroke="#2a5fc8" stroke-width="16"')
        a.line("M92 130 L66 320 M268 130 L294 320", "#ffffff", 6)
    garment(a, ROUND, "#ffffff", "#dfe7ee", d)
    a.line("M130 54 Q180 104 230 54", "#ff4d6d", 9)


def dress_hawaii(a):
    neck(a)

    def d():
        for cx, cy, s in ((80, 170, 26), (270, 150, 22), (120, 290, 24), (290, 280, 28), (200, 220, 18)):
            a.path(f"M{cx - s} {cy + s * 0.6} Q{cx - s * 2.2} {cy + s * 1.6} {cx - s * 1.6} {cy + s * 0.2} Z", "#4caf50", 3)
            flower(a, cx, cy, s * 0.55, "#ff5c9e" if s % 4 else "#ffb347", "#ffd23f", 3)
        a.line("M180 150 V330", "#167f8c", 5)
        for y in (200, 260, 310):
            a.circle(190, y, 6, "#ffffff", 3)
        shoulder_shine(a)
    garment(a, VNECK, "#6fe6ec", "#20a9b8", d)
    a.path("M128 50 L180 150 L140 160 L100 72 Z", "#ffffff", 5)
    a.path("M232 50 L180 150 L220 160 L260 72 Z", "#ffffff", 5)


def dress_knight(a):
    neck(a)

    def d():
        a.path("M140 40 H220 V330 H140 Z", a.grad("#ff6b85", "#c21f3c"), 5)
        a.path("M172 150 H188 V190 H214 V206 H188 V270 H172 V206 H146 V190 H172 Z", "#ffd23f", 4)
        for x in (30, 110, 250, 330):
            for y in (160, 220, 280):
                a.circle(x, y, 5, "#ffffff", 3)
        a.line("M60 140 C76 112 100 96 124 90", "#ffffff", 9, 'opacity="0.7"')
    garment(a, ROUND, "#f6f9fc", "#9faab8", d)
    # a round shoulder plate on each shoulder, tilted with its slope, with a rivet band
    plate = a.grad("#ffffff", "#b8c2ce")
    for cx, turn in ((70, -30), (290, 30)):
        t = f'transform="translate({cx} 104) rotate({turn})"'
        a.path("M-54 30 C-58 -34 58 -34 54 30 C30 20 -30 20 -54 30 Z", plate, 6, t)
        a.line("M-44 8 C-20 -2 20 -2 44 8", "#8a96a6", 5, t)
        a.add(f'<g {t}><circle cx="-24" cy="-12" r="4" fill="#fff" stroke="{INK}" stroke-width="2"/>'
              f'<circle cx="24" cy="-12" r="4" fill="#fff" stroke="{INK}" stroke-width="2"/></g>')
        a.line("M-36 -6 C-30 -20 -14 -26 0 -26", "#ffffff", 6, f'opacity="0.7" {t}')


def dress_astro(a):
    neck(a)

    def d():
        a.path("M118 170 H242 V260 H118 Z", a.grad("#e8eef5", "#b8c2ce"), 5)
        for x, c in ((146, "#ff4d6d"), (180, "#ffd23f"), (214, "#6cc04a")):
            a.circle(x, 200, 11, c, 4)
        a.line("M136 238 H224", "#5fc8ff", 8)
        a.path("M40 150 H96 V196 H40 Z", "#2a5fc8", 4)
        a.path(star(68, 173, 14, 6), "#ffffff", 0)
        a.line("M296 150 C300 200 300 260 296 330", "#ff8a00", 10)
        shoulder_shine(a)
    garment(a, ROUND, "#ffffff", "#ccd5df", d)
    a.path("M120 54 C120 30 240 30 240 54 C240 96 120 96 120 54 Z M144 56 C144 74 216 74 216 56 C216 44 144 44 144 56 Z",
           a.grad("#9fb4cc", "#5f7894"), 6, 'fill-rule="evenodd"')


DRESSES = [dress_hero, dress_sailor, dress_raincoat, dress_dino, dress_princess, dress_tux,
           dress_stripes, dress_wizard, dress_jersey, dress_hawaii, dress_knight, dress_astro]


# --- glasses (man_head units: eye whites at (112,176) and (188,176), 52 x 58) -------------------

LEFT, RIGHT, EYE_Y = 112, 188, 176
LENS = "#bfe9ff"


def temples(a, color, y=170, inner=40, outer=34):
    a.path(f"M{LEFT - inner} {y - 5} L{outer} {y - 9} L{outer} {y + 3} L{LEFT - inner} {y + 5} Z", color, 4)
    a.path(f"M{RIGHT + inner} {y - 5} L{300 - outer} {y - 9} L{300 - outer} {y + 3} L{RIGHT + inner} {y + 5} Z",
           color, 4)


def lens_pair(a, shape, frame, lens=LENS, opacity=0.35, width=8, bridge=None):
    """shape(cx) gives one lens's path; drawn with a tinted lens, a shine, a thick coloured rim."""
    for cx in (LEFT, RIGHT):
        a.add(f'<path d="{shape(cx)}" fill="{lens}" opacity="{opacity}"/>')
        a.add(f'<path d="{shape(cx)}" fill="none" stroke="{INK}" stroke-width="{width + 8}" stroke-linejoin="round"/>')
        a.add(f'<path d="{shape(cx)}" fill="none" stroke="{frame}" stroke-width="{width}" stroke-linejoin="round"/>')
        a.shine(f"M{cx - 20} {EYE_Y - 8} Q{cx - 16} {EYE_Y - 22} {cx - 4} {EYE_Y - 25}", 5, 0.8)
    if bridge is not False:
        a.line(f"M{LEFT + 30} {EYE_Y - 6} Q150 {EYE_Y - 20} {RIGHT - 30} {EYE_Y - 6}", INK, width + 6)
        a.line(f"M{LEFT + 30} {EYE_Y - 6} Q150 {EYE_Y - 20} {RIGHT - 30} {EYE_Y - 6}", bridge or frame, width)


def circle_path(cx, cy, r):
    return f"M{cx - r} {cy} A{r} {r} 0 1 0 {cx + r} {cy} A{r} {r} 0 1 0 {cx - r} {cy} Z"


def rrect_path(cx, cy, w, h, r):
    x, y = cx - w / 2, cy - h / 2
    return (f"M{x + r} {y} H{x + w - r} Q{x + w} {y} {x + w} {y + r} V{y + h - r} Q{x + w} {y + h} {x + w - r} {y + h} "
            f"H{x + r} Q{x} {y + h} {x} {y + h - r} V{y + r} Q{x} {y} {x + r} {y} Z")


def glasses_round(a):
    temples(a, "#ff4d6d")
    lens_pair(a, lambda cx: circle_path(cx, EYE_Y, 32), "#ff4d6d")


def glasses_star(a):
    temples(a, "#ffd23f", 168, 44)
    lens_pair(a, lambda cx: star(cx, EYE_Y + 2, 44, 30), "#ffd23f", "#fff2a8", 0.35, 8, False)


def glasses_heart(a):
    temples(a, "#ff5c9e", 166, 40)
    lens_pair(a, lambda cx: heart(cx, EYE_Y - 2, 34), "#ff5c9e", "#ffc2dc", 0.4, 8, False)


def glasses_aviator(a):
    temples(a, "#e8b400", 160, 40)

    def drop(cx):
        s = -1 if cx < 150 else 1
        return (f"M{cx - 38 * s} {EYE_Y - 30} H{cx + 36 * s} C{cx + 42 * s} {EYE_Y + 6} {cx + 24 * s} {EYE_Y + 40} "
                f"{cx} {EYE_Y + 40} C{cx - 30 * s} {EYE_Y + 40} {cx - 42 * s} {EYE_Y + 6} {cx - 38 * s} {EYE_Y - 30} Z")
    lens_pair(a, drop, "#ffd23f", a.grad("#7fc8ff", "#2a6fd6"), 0.45, 6)
    a.line(f"M{LEFT + 36} {EYE_Y - 30} H{RIGHT - 36}", INK, 12)
    a.line(f"M{LEFT + 36} {EYE_Y - 30} H{RIGHT - 36}", "#ffd23f", 6)


def glasses_nerd(a):
    temples(a, "#3a3a48")
    lens_pair(a, lambda cx: rrect_path(cx, EYE_Y, 66, 62, 12), "#3a3a48", LENS, 0.3, 10)
    a.path(f"M140 {EYE_Y - 24} H160 V{EYE_Y - 4} H140 Z", "#ffffff", 3)


def glasses_3d(a):
    temples(a, "#ffffff")
    a.path(f"M40 {EYE_Y - 38} H260 V{EYE_Y + 30} C230 {EYE_Y + 40} 190 {EYE_Y + 24} 150 {EYE_Y + 10} "
           f"C110 {EYE_Y + 24} 70 {EYE_Y + 40} 40 {EYE_Y + 30} Z", a.grad("#ffffff", "#e2e8ee"), 6)
    for cx, c in ((LEFT, "#ff3b5c"), (RIGHT, "#2ad4ff")):
        a.add(f'<path d="{rrect_path(cx, EYE_Y - 4, 64, 50, 10)}" fill="{c}" opacity="0.5" stroke="{INK}" '
              f'stroke-width="5"/>')
        a.shine(f"M{cx - 24} {EYE_Y - 12} Q{cx - 22} {EYE_Y - 24} {cx - 10} {EYE_Y - 25}", 5, 0.8)


def glasses_goggles(a):
    strap = a.grad("#ffd23f", "#ff9f1c")
    for x0, x1 in ((30, LEFT - 34), (RIGHT + 34, 270)):
        a.add(f'<rect x="{x0}" y="{EYE_Y - 10}" width="{x1 - x0}" height="20" fill="{strap}" stroke="{INK}" '
              f'stroke-width="5"/>')
    lens_pair(a, lambda cx: f"M{cx - 33} {EYE_Y} C{cx - 33} {EYE_Y - 40} {cx + 33} {EYE_Y - 40} {cx + 33} {EYE_Y} "
              f"C{cx + 33} {EYE_Y + 40} {cx - 33} {EYE_Y + 40} {cx - 33} {EYE_Y} Z", "#2a9fd6", "#9fe8ff", 0.35, 11)


def glasses_flower(a):
    temples(a, "#ff9f1c", 170, 48, 32)
    for cx in (LEFT, RIGHT):
        for i in range(8):
            ang = math.radians(i * 45)
            a.ellipse(f"{cx + 36 * math.cos(ang):.1f}", f"{EYE_Y + 36 * math.sin(ang):.1f}", 12, 12,
                      "#ff9f1c" if i % 2 else "#ffb347", 4)
    lens_pair(a, lambda cx: circle_path(cx, EYE_Y, 30), "#ffd23f", LENS, 0.3, 8)


def glasses_cateye(a):
    temples(a, "#9150e0", 164, 40)

    def cat(cx):
        s = -1 if cx < 150 else 1
        return (f"M{cx - 30 * s} {EYE_Y - 26} Q{cx} {EYE_Y - 34} {cx + 30 * s} {EYE_Y - 30} L{cx + 48 * s} {EYE_Y - 44} "
                f"Q{cx + 44 * s} {EYE_Y + 30} {cx} {EYE_Y + 32} Q{cx - 40 * s} {EYE_Y + 30} {cx - 30 * s} {EYE_Y - 26} Z")
    lens_pair(a, cat, "#b27cff", "#e8d6ff", 0.35, 9)
    for cx, s in ((LEFT, -1), (RIGHT, 1)):
        a.path(star(cx + 40 * s, EYE_Y - 34, 10, 4.5), "#7fdcff", 3)


def glasses_visor(a):
    temples(a, "#4caf50", 160, 44)
    d = (f"M40 {EYE_Y - 40} Q150 {EYE_Y - 56} 260 {EYE_Y - 40} Q270 {EYE_Y + 20} 230 {EYE_Y + 34} "
         f"Q190 {EYE_Y + 44} 150 {EYE_Y + 20} Q110 {EYE_Y + 44} 70 {EYE_Y + 34} Q30 {EYE_Y + 20} 40 {EYE_Y - 40} Z")
    a.add(f'<path d="{d}" fill="{a.grad("#b8ff9a", "#2ea043")}" opacity="0.45"/>')
    a.path(d, "none", 7)
    a.line(f"M44 {EYE_Y - 38} Q150 {EYE_Y - 54} 256 {EYE_Y - 38}", "#6cc04a", 12)
    a.shine(f"M64 {EYE_Y - 24} Q90 {EYE_Y - 34} 120 {EYE_Y - 34}", 6, 0.85)
    a.shine(f"M200 {EYE_Y - 30} Q220 {EYE_Y - 30} 236 {EYE_Y - 26}", 5, 0.6)


def glasses_rainbow(a):
    temples(a, "#ff4d6d")
    for cx in (LEFT, RIGHT):
        a.add(f'<path d="{circle_path(cx, EYE_Y, 30)}" fill="{LENS}" opacity="0.3"/>')
        a.add(f'<path d="{circle_path(cx, EYE_Y, 33)}" fill="none" stroke="{INK}" stroke-width="20"/>')
        for r, c in ((38.5, "#ff4d6d"), (34.5, "#ffd23f"), (30.5, "#6cc04a"), (27, "#3aa0ff")):
            a.add(f'<path d="{circle_path(cx, EYE_Y, r)}" fill="none" stroke="{c}" stroke-width="5"/>')
        a.shine(f"M{cx - 20} {EYE_Y - 6} Q{cx - 16} {EYE_Y - 20} {cx - 4} {EYE_Y - 22}", 5, 0.8)
    a.line(f"M{LEFT + 40} {EYE_Y - 6} Q150 {EYE_Y - 20} {RIGHT - 40} {EYE_Y - 6}", INK, 14)
    a.line(f"M{LEFT + 40} {EYE_Y - 6} Q150 {EYE_Y - 20} {RIGHT - 40} {EYE_Y - 6}", "#ffd23f", 7)


def glasses_dots(a):
    temples(a, "#20a9b8")
    lens_pair(a, lambda cx: rrect_path(cx, EYE_Y, 68, 64, 24), "#20a9b8", "#c8fbff", 0.3, 10)
    for cx in (LEFT, RIGHT):
        for i in range(10):
            ang = math.radians(i * 36 + 10)
            a.circle(f"{cx + 33 * math.cos(ang):.1f}", f"{EYE_Y + 31 * math.sin(ang):.1f}", 2.5, "#ffffff", 0)


GLASSES = [glasses_round, glasses_star, glasses_heart, glasses_aviator, glasses_nerd, glasses_3d,
           glasses_goggles, glasses_flower, glasses_cateye, glasses_visor, glasses_rainbow, glasses_dots]


# --- beards (man_head units: nose bottom y 234, the open grin x 98-202 y 250-306) --------------

MOUTH = "M104 276 C104 244 196 244 196 276 C196 312 104 312 104 276 Z"
FULL = ("M38 196 C36 262 58 338 104 374 C128 392 172 392 196 374 C242 338 264 262 262 196 "
        "C252 226 238 240 220 246 C196 236 176 234 150 238 C124 234 104 236 80 246 C62 240 48 226 38 196 Z")
STACHE = ("M150 238 C128 226 100 232 92 254 C108 248 130 254 150 252 C170 254 192 248 208 254 "
          "C200 232 172 226 150 238 Z")


def beard_shape(a, d, top, bottom, strands=None, hole=True):
    full = d + (" " + MOUTH if hole else "")
    a.add(f'<path d="{full}" fill-rule="evenodd" fill="{a.grad(top, bottom)}" stroke="{INK}" stroke-width="6" '
          f'stroke-linejoin="round"/>')
    if strands:
        a.group(a.clip(full), strands)


def stache(a, color, d=STACHE):
    a.path(d, color, 5)


def strands(a, color):
    def fn():
        for x0, x1 in ((70, 86), (100, 110), (130, 134), (170, 166), (200, 190), (230, 214)):
            a.line(f"M{x0} 262 Q{(x0 + x1) / 2 - 6} 320 {x1} 370", color, 5)
    return fn


def beard_brown(a):
    beard_shape(a, FULL, "#a8643a", "#6e3b1c", strands(a, "#c07a45"))
    stache(a, a.grad("#9a5a2e", "#6e3b1c"))
    a.shine("M110 240 Q124 234 138 238", 4, 0.5)


def beard_santa(a):
    def fluffy():
        for cx, cy, r in ((56, 250, 26), (70, 300, 30), (100, 340, 32), (150, 364, 34), (200, 340, 32),
                          (230, 300, 30), (244, 250, 26), (124, 380, 22), (176, 380, 22)):
            a.circle(cx, cy, r, "#ffffff", 0)
    d = ("M36 200 C30 270 50 350 100 384 C130 404 170 404 200 384 C250 350 270 270 264 200 "
         "C250 230 236 242 220 246 C196 236 176 234 150 238 C124 234 104 236 80 246 C64 242 50 230 36 200 Z")
    beard_shape(a, d, "#ffffff", "#dfe7ee", fluffy)
    a.line("M70 280 q10 10 20 0 M200 300 q10 10 20 0 M130 360 q10 10 20 0 M160 340 q10 10 20 0", "#c8d3de", 4)
    stache(a, "#ffffff", "M150 240 C124 222 88 230 76 260 C92 272 112 256 122 252 C134 256 142 254 150 250 "
                         "C158 254 166 256 178 252 C188 256 208 272 224 260 C212 230 176 222 150 240 Z")


def beard_handlebar(a):
    d = ("M150 236 C126 226 100 232 92 250 C84 266 62 266 58 248 C56 236 68 230 74 240 C70 230 58 234 60 246 "
         "C64 272 96 272 108 254 C122 250 138 252 150 250 C162 252 178 250 192 254 C204 272 236 272 240 246 "
         "C242 234 230 230 226 240 C232 230 244 236 242 248 C238 266 216 266 208 250 C200 232 174 226 150 236 Z")
    a.path(d, a.grad("#4a3a3a", "#1e1414"), 5)
    a.shine("M108 240 Q124 234 140 238", 4, 0.5)
    a.shine("M164 238 Q178 234 192 240", 4, 0.5)


def beard_pirate(a):
    beard_shape(a, FULL, "#ff7a45", "#c8401c", strands(a, "#ffa070"))
    for x in (120, 180):
        for k in range(3):
            a.ellipse(x, 362 + k * 11, 11, 8, "#e8602e", 4)
        a.circle(x, 386, 8, "#3aa0ff", 4)
    stache(a, a.grad("#ff8a55", "#c8401c"))


def beard_goatee(a):
    a.path("M108 306 C112 342 130 382 150 394 C170 382 188 342 192 306 C174 318 126 318 108 306 Z",
           a.grad("#9a5a2e", "#6e3b1c"), 5)
    a.path("M150 240 C132 234 112 238 104 250 C118 248 134 252 150 250 C166 252 182 248 196 250 "
           "C188 238 168 234 150 240 Z", a.grad("#9a5a2e", "#6e3b1c"), 5)


def beard_rainbow(a):
    def bands():
        for y, c in ((250, "#ff4d6d"), (280, "#ff9f1c"), (310, "#ffd23f"), (340, "#6cc04a"), (370, "#3aa0ff")):
            a.add(f'<rect x="0" y="{y}" width="300" height="30" fill="{c}"/>')
        a.add('<rect x="0" y="180" width="300" height="70" fill="#b27cff"/>')
    beard_shape(a, FULL, "#ffffff", "#ffffff", bands)
    a.path(FULL + " " + MOUTH, "none", 6, 'fill-rule="evenodd"')
    stache(a, a.grad("#d3a0ff", "#9150e0"))


def beard_viking(a):
    d = ("M40 196 C38 262 60 330 100 360 C118 372 134 376 150 376 C166 376 182 372 200 360 C240 330 262 262 260 196 "
         "C250 226 238 240 220 246 C196 236 176 234 150 238 C124 234 104 236 80 246 C62 240 50 226 40 196 Z")
    beard_shape(a, d, "#ffe27a", "#e0a820", strands(a, "#fff2b0"))
    for k in range(3):
        a.ellipse(150, 360 + k * 14, 14, 10, "#f0c040", 4)
    a.add(f'<rect x="136" y="344" width="28" height="10" rx="3" fill="#ffd23f" stroke="{INK}" stroke-width="3"/>')
    a.add(f'<rect x="136" y="384" width="28" height="10" rx="3" fill="#ffd23f" stroke="{INK}" stroke-width="3"/>')
    stache(a, a.grad("#ffe27a", "#e0a820"))


def beard_cloud(a):
    def bubbles():
        for cx, cy, r in ((60, 240, 24), (76, 292, 28), (110, 336, 30), (150, 354, 30), (190, 336, 30),
                          (224, 292, 28), (240, 240, 24)):
            a.circle(cx, cy, r, "#e8d6ff", 0)
            a.circle(cx - r * 0.3, cy - r * 0.35, r * 0.28, "#ffffff", 0, 'opacity="0.6"')
    beard_shape(a, FULL, "#d3a0ff", "#9150e0", bubbles)
    stache(a, a.grad("#e8d6ff", "#b27cff"))


def beard_wizard(a):
    d = ("M38 196 C36 262 60 320 100 350 C120 366 136 386 150 398 C164 386 180 366 200 350 C240 320 264 262 262 196 "
         "C252 226 238 240 220 246 C196 236 176 234 150 238 C124 234 104 236 80 246 C62 240 48 226 38 196 Z")
    beard_shape(a, d, "#f4f6fa", "#b8c2ce", strands(a, "#ffffff"))
    stache(a, "#e8edf3", "M150 238 C124 224 90 232 82 262 C100 258 126 256 150 252 C174 256 200 258 218 262 "
                         "C210 232 176 224 150 238 Z")


def beard_chinstrap(a):
    d = ("M40 196 C38 262 62 330 104 364 C128 382 172 382 196 364 C238 330 262 262 260 196 "
         "L244 200 C244 254 226 314 190 340 C170 354 130 354 110 340 C74 314 56 254 56 200 Z")
    a.path(d, a.grad("#ffb347", "#e0701a"), 5)
    a.path("M150 240 C134 232 116 236 108 250 C122 248 136 252 150 250 C164 252 178 248 192 250 "
           "C184 236 166 232 150 240 Z", a.grad("#ffb347", "#e0701a"), 5)


def beard_heart(a):
    a.path("M150 254 C124 218 78 220 76 248 C74 268 104 270 150 254 Z", a.grad("#ff9fd0", "#ff3b8a"), 6)
    a.path("M150 254 C176 218 222 220 224 248 C226 268 196 270 150 254 Z", a.grad("#ff9fd0", "#ff3b8a"), 6)
    a.path(heart(150, 338, 24), a.grad("#ff9fd0", "#ff3b8a"), 6)
    a.shine("M92 242 Q102 230 116 230", 5, 0.7)


def beard_curly(a):
    def curls():
        for cx, cy in ((62, 236), (70, 284), (96, 326), (130, 356), (170, 356), (204, 326), (230, 284), (238, 236),
                       (150, 380), (110, 380), (190, 380)):
            a.line(f"M{cx + 10} {cy} a10 10 0 1 1 -10 -10 a6 6 0 1 1 6 6", "#bfe9ff", 5)
    beard_shape(a, FULL, "#5fc8ff", "#2a6fd6", curls)
    stache(a, a.grad("#7fd6ff", "#2a6fd6"))


BEARDS = [beard_brown, beard_santa, beard_handlebar, beard_pirate, beard_goatee, beard_rainbow,
          beard_viking, beard_cloud, beard_wizard, beard_chinstrap, beard_heart, beard_curly]


# --- caps (man_head units: the hair's top near y 14, the forehead's top near y 118) ------------

def cap_baseball(a):
    a.path("M48 118 C44 40 92 -6 150 -6 C208 -6 256 40 252 118 Z", a.grad("#ff6b85", "#d62246"), 6)
    a.line("M150 -4 V112 M104 8 C92 40 88 80 90 116 M196 8 C208 40 212 80 210 116", "#ff9fb2", 5)
    a.path("M30 120 C70 96 230 96 270 120 C280 138 250 150 150 146 C50 150 20 138 30 120 Z",
           a.grad("#ff4d6d", "#b81c38"), 6)
    a.circle(150, -8, 10, "#ffd23f", 5)
    a.shine("M72 70 C80 40 104 16 132 10", 8)


def cap_tophat(a):
    a.path("M92 100 L86 -70 C120 -80 180 -80 214 -70 L208 100 Z", a.grad("#5a5a6e", "#23232e"), 6)
    a.path("M90 56 H210 V92 H90 Z", a.grad("#ff6b85", "#d62246"), 5)
    a.path("M30 108 C60 88 240 88 270 108 C280 126 240 132 150 130 C60 132 20 126 30 108 Z",
           a.grad("#5a5a6e", "#23232e"), 6)
    a.shine("M108 30 V-56", 8, 0.35)
    a.path(star(176, 74, 12, 5), "#ffd23f", 3)


def cap_crown(a):
    d = "M56 118 L44 4 L92 54 L122 -20 L150 40 L178 -20 L208 54 L256 4 L244 118 Z"
    a.path(d, a.grad("#fff07a", "#f0a800"), 6)
    a.add(f'<rect x="52" y="88" width="196" height="30" fill="#ffd23f" stroke="{INK}" stroke-width="5"/>')
    for cx, c in ((92, "#3aa0ff"), (150, "#ff4d6d"), (208, "#6cc04a")):
        a.ellipse(cx, 103, 11, 9, c, 4)
    for cx, cy in ((44, 2), (122, -22), (178, -22), (256, 2)):
        a.circle(cx, cy, 9, "#ffffff", 4)
    a.shine("M70 80 L64 30", 6)


def cap_pirate(a):
    a.path("M20 110 C60 20 110 0 150 0 C190 0 240 20 280 110 C240 94 200 90 150 96 C100 90 60 94 20 110 Z",
           a.grad("#4a4a5a", "#1e1e28"), 6)
    a.line("M26 104 C64 88 110 84 150 90 C190 84 236 88 274 104", "#ffd23f", 6)
    a.ellipse(150, 44, 20, 18, "#ffffff", 4)
    a.circle(143, 42, 4, INK, 0)
    a.circle(157, 42, 4, INK, 0)
    a.line("M122 70 L178 84 M178 70 L122 84", "#ffffff", 7)
    a.path("M20 110 C60 94 100 90 150 96 C200 90 240 94 280 110 C240 126 60 126 20 110 Z",
           a.grad("#4a4a5a", "#1e1e28"), 6)


def cap_chef(a):
    puffs = ((90, 10, 44), (150, -22, 50), (210, 10, 44), (120, -6, 40), (180, -6, 40))
    for cx, cy, r in puffs:
        a.circle(cx, cy, r + 3, INK, 0)
    for cx, cy, r in puffs:
        a.circle(cx, cy, r - 3, "#ffffff", 0)
    a.line("M112 20 q10 -12 22 -4 M170 16 q10 -12 22 -4", "#d2dae3", 4)
    a.add(f'<path d="M70 30 H230 V118 H70 Z" fill="{a.grad("#ffffff", "#e2e8ee")}" stroke="{INK}" stroke-width="6" '
          f'stroke-linejoin="round"/>')
    a.line("M110 60 V112 M150 60 V112 M190 60 V112", "#d2dae3", 5)
    a.shine("M112 -40 C122 -56 140 -64 158 -64", 7)


def cap_wizard(a):
    a.path("M96 108 C110 50 140 -14 176 -64 C180 -50 188 -24 200 -6 C208 20 206 60 210 108 Z",
           a.grad("#c48cff", "#6a2fc0"), 6)
    for cx, cy, r in ((150, 30, 12), (182, -10, 9), (130, 80, 9), (190, 64, 8)):
        a.path(star(cx, cy, r, r * 0.45), "#ffd23f", 3)
    a.path("M26 112 C60 92 240 92 274 112 C284 130 240 136 150 134 C60 136 16 130 26 112 Z",
           a.grad("#b27cff", "#6a2fc0"), 6)
    a.path(star(176, -64, 13, 6), "#ffd23f", 4)


def cap_cowboy(a):
    a.path("M84 104 C80 40 100 -2 126 -10 C138 6 162 6 174 -10 C200 -2 220 40 216 104 Z",
           a.grad("#d08a50", "#8a4a20"), 6)
    a.add(f'<rect x="82" y="76" width="136" height="24" fill="#ff4d6d" stroke="{INK}" stroke-width="5"/>')
    a.path("M4 70 C20 100 60 112 150 112 C240 112 280 100 296 70 C300 110 262 138 150 138 C38 138 0 110 4 70 Z",
           a.grad("#d08a50", "#8a4a20"), 6)
    a.path(star(150, 88, 10, 4.5), "#ffd23f", 3)
    a.shine("M100 60 C100 30 110 10 124 2", 6)


def cap_party(a):
    d = "M86 118 L168 -52 L226 118 Z"
    a.add(f'<path d="{d}" fill="{a.grad("#ffb0d0", "#ff5c9e")}"/>')

    def stripes():
        for k in range(6):
            y = 100 - k * 34
            a.line(f"M60 {y + 20} L260 {y - 30}", "#ffd23f", 12)
        for cx, cy in ((130, 70), (180, 40), (170, 96), (160, -10)):
            a.circle(cx, cy, 5, "#3aa0ff", 0)
    a.group(a.clip(d), stripes)
    a.path(d, "none", 6)
    for i in range(7):
        ang = math.radians(i * 51)
        a.ellipse(f"{168 + 12 * math.cos(ang):.1f}", f"{-56 + 12 * math.sin(ang):.1f}", 8, 8, "#7fdcff", 3)
    a.circle(168, -56, 8, "#ffffff", 3)
    a.add(f'<path d="M80 112 Q156 132 232 112 L234 124 Q156 144 78 124 Z" fill="#ffd23f" stroke="{INK}" '
          f'stroke-width="4"/>')


def cap_beanie(a):
    a.path("M52 100 C44 30 94 -12 150 -12 C206 -12 256 30 248 100 Z", a.grad("#5fb4ff", "#2a6fd6"), 6)
    a.line("M60 60 C110 40 190 40 240 60", "#9fd4ff", 5)
    a.line("M70 30 C120 12 180 12 230 30", "#9fd4ff", 5)
    a.add(f'<rect x="40" y="84" width="220" height="40" rx="16" fill="{a.grad("#ffd23f", "#f0a800")}" '
          f'stroke="{INK}" stroke-width="6"/>')
    a.line("M64 90 V118 M88 90 V118 M112 90 V118 M136 90 V118 M160 90 V118 M184 90 V118 M208 90 V118 M232 90 V118",
           "#e09000", 4)
    for i in range(8):
        ang = math.radians(i * 45)
        a.circle(f"{150 + 20 * math.cos(ang):.1f}", f"{-24 + 20 * math.sin(ang):.1f}", 14, "#ffffff", 4)
    a.circle(150, -24, 18, "#ffffff", 0)


def cap_viking(a):
    a.path("M58 84 C20 60 16 10 36 -30 C44 10 60 36 92 50 Z", a.grad("#fff7e0", "#e0c89a"), 6)
    a.path("M242 84 C280 60 284 10 264 -30 C256 10 240 36 208 50 Z", a.grad("#fff7e0", "#e0c89a"), 6)
    a.path("M56 112 C50 40 94 -4 150 -4 C206 -4 250 40 244 112 Z", a.grad("#eef2f7", "#9faab8"), 6)
    a.path("M142 -4 H158 V112 H142 Z", a.grad("#ffd23f", "#e0a820"), 4)
    a.add(f'<rect x="50" y="94" width="200" height="24" rx="8" fill="{a.grad("#ffd23f", "#e0a820")}" '
          f'stroke="{INK}" stroke-width="5"/>')
    for cx in (70, 100, 200, 230):
        a.circle(cx, 106, 4, "#ffffff", 2)
    a.shine("M80 70 C84 40 104 18 128 10", 8)


def cap_sailor(a):
    a.path("M62 112 C58 56 90 28 150 28 C210 28 242 56 238 112 Z", a.grad("#ffffff", "#dfe7ee"), 6)
    a.path("M40 84 C70 70 230 70 260 84 L252 118 C220 106 80 106 48 118 Z", a.grad("#ffffff", "#d2dae3"), 6)
    a.add(f'<path d="M52 96 C90 86 210 86 248 96" fill="none" stroke="#2a5fc8" stroke-width="10"/>')
    a.line("M150 40 V70 M140 48 H160 M136 62 Q150 78 164 62", "#2a5fc8", 5)
    a.shine("M84 70 C92 52 112 40 132 38", 6)


def cap_sunhat(a):
    a.path("M0 104 C10 76 70 66 150 66 C230 66 290 76 300 104 C290 132 230 140 150 140 C70 140 10 132 0 104 Z",
           a.grad("#ffe9a0", "#f0c050"), 6)
    a.path("M76 98 C70 40 100 0 150 0 C200 0 230 40 224 98 Z", a.grad("#ffe9a0", "#f0c050"), 6)
    a.add(f'<path d="M74 70 C120 60 180 60 226 70 L226 96 C180 88 120 88 74 96 Z" fill="#ff5c9e" stroke="{INK}" '
          f'stroke-width="5"/>')
    flower(a, 196, 78, 12, "#ffffff", "#ffd23f", 3)
    flower(a, 222, 90, 9, "#7fdcff", "#ffd23f", 3)
    a.line("M20 110 Q150 128 280 110", "#d8a838", 4)


CAPS = [cap_baseball, cap_tophat, cap_crown, cap_pirate, cap_chef, cap_wizard,
        cap_cowboy, cap_party, cap_beanie, cap_viking, cap_sailor, cap_sunhat]

NAMES = {
    "dress": ["superhero suit", "sailor shirt", "yellow raincoat", "dinosaur hoodie", "princess top", "tuxedo",
              "striped tee", "wizard robe", "football jersey", "flower shirt", "knight armour", "space suit"],
    "glasses": ["round red", "yellow stars", "pink hearts", "gold aviators", "black squares", "3D glasses",
                "swim goggles", "flower frames", "purple cat-eyes", "green visor", "rainbow rims", "dotty teal"],
    "beard": ["brown beard", "Santa beard", "handlebar moustache", "red pirate braids", "goatee", "rainbow beard",
              "viking braid", "purple cloud", "wizard beard", "orange chin-strap", "heart moustache", "blue curls"],
    "cap": ["red baseball cap", "top hat", "gold crown", "pirate hat", "chef hat", "wizard hat",
            "cowboy hat", "party hat", "bobble beanie", "viking helmet", "sailor hat", "sun hat"],
}

DRAWINGS = {"dress": DRESSES, "glasses": GLASSES, "beard": BEARDS, "cap": CAPS}


# --- family buttons: a cream badge with a coloured ring and one item of the family -------------

BUTTONS = {
    # family: (ring colour, item shown, size of the icon's box in the badge's 130 x 130 units)
    "dress": ("#ff8fc0", 6, 86),
    "glasses": ("#7fdcff", 0, 96),
    "beard": ("#ffb347", 0, 88),
    "cap": ("#8ee87a", 0, 92),
}


def family_button(family):
    ring, index, box = BUTTONS[family]
    a = Art(prefix="b")
    a.add('<circle cx="65" cy="68" r="60" fill="#000" opacity="0.15"/>')
    a.add(f'<circle cx="65" cy="65" r="59" fill="#fff7ea" stroke="{INK}" stroke-width="6"/>')
    a.add(f'<circle cx="65" cy="65" r="51" fill="none" stroke="{ring}" stroke-width="7"/>')
    a.add('<path d="M30 36 A44 44 0 0 1 70 20" fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round"/>')
    icon = Art(prefix="i")
    DRAWINGS[family][index](icon)
    vx, vy, vw, vh = FAMILIES[family][0]
    scale = box / max(vw, vh)
    a.defs.extend(icon.defs)
    a.add(f'<g transform="translate(65 65) scale({scale:.4f}) translate({-(vx + vw / 2)} {-(vy + vh / 2)})">' +
          "".join(icon.body) + "</g>")
    return a.svg((0, 0, 130, 130), 130, 130,
                 f"Dress-up family button: {family} (a cream badge, {ring} ring, the {NAMES[family][index]}).")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    for family, drawings in DRAWINGS.items():
        assert len(drawings) == 12, family
        viewbox, w, h = FAMILIES[family]
        for n, draw in enumerate(drawings):
            a = Art()
            draw(a)
            write(os.path.join(ROOT, "dressup", family, f"btn_{n}.svg"),
                  a.svg(viewbox, w, h, f"Dress-up {family} {n}: {NAMES[family][n]}. Made by tools/dressup_art.py."))
        write(os.path.join(ROOT, "scenes", f"dressup_btn_{family}.svg"), family_button(family))
    a = Art()
    dress_base(a)
    write(os.path.join(ROOT, "dressup", "dress_base.svg"),
          a.svg(FAMILIES["dress"][0], 900, 850, "The plain white shirt the guest arrives in. Made by tools/dressup_art.py."))
    return 0


if __name__ == "__main__":
    sys.exit(main())
