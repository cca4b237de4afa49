#!/usr/bin/env python3
"""Draws the nine 16 x 15 toolbar images of the debugger form and writes them as a C++ header.

Run from the repository root:  python3 tools/debugger_toolbar/make_toolbar_images.py
The header it writes (Files/Debug/Win32/Debug_ToolbarImages.h) is committed; rerun this after
changing a picture. Each picture is a grid of characters: '.' transparent, any other letter a
colour of the palette below.
"""
import os

WIDTH, HEIGHT = 16, 15

PALETTE = {
    'g': (0x20, 0xA0, 0x30),  # run
    'b': (0x20, 0x50, 0xC0),  # pause, step
    'r': (0xC8, 0x20, 0x20),  # stop, delete
    'k': (0x30, 0x30, 0x30),  # outlines
    'y': (0xE0, 0xB0, 0x10),  # watches
    'o': (0xE0, 0x70, 0x10),  # restart
}

# In toolbar order: Run, Pause, Step, Restart, Stop, Add Watch, Change Watch, Delete Watch,
# Clear Watches.
IMAGES = [
    [  # Run: a triangle
        "................",
        "....gg..........",
        "....ggg.........",
        "....gggg........",
        "....ggggg.......",
        "....gggggg......",
        "....ggggggg.....",
        "....gggggggg....",
        "....ggggggg.....",
        "....gggggg......",
        "....ggggg.......",
        "....gggg........",
        "....ggg.........",
        "....gg..........",
        "................",
    ],
    [  # Pause: two bars
        "................",
        "................",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "....bbb..bbb....",
        "................",
        "................",
    ],
    [  # Step: a small triangle and a bar
        "................",
        "................",
        "...gg.....bb....",
        "...ggg....bb....",
        "...gggg...bb....",
        "...ggggg..bb....",
        "...gggggg.bb....",
        "...ggggggbbb....",
        "...gggggg.bb....",
        "...ggggg..bb....",
        "...gggg...bb....",
        "...ggg....bb....",
        "...gg.....bb....",
        "................",
        "................",
    ],
    [  # Restart: a round arrow
        "................",
        "......oooo......",
        "....oo....oo.o..",
        "...o........oo..",
        "..o........ooo..",
        "..o.............",
        ".o..............",
        ".o..............",
        ".o..............",
        "..o..........o..",
        "..o.........o...",
        "...o.......o....",
        "....oo...oo.....",
        "......ooo.......",
        "................",
    ],
    [  # Stop: a square
        "................",
        "................",
        "................",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "...rrrrrrrrrr...",
        "................",
        "................",
    ],
    [  # Add Watch: an eye and a plus
        "................",
        "..........gg....",
        "..........gg....",
        "........gggggg..",
        "........gggggg..",
        "..........gg....",
        "..kkkkk...gg....",
        ".k.....k........",
        "k..yyy..k.......",
        "k..yky..k.......",
        "k..yyy..k.......",
        ".k.....k........",
        "..kkkkk.........",
        "................",
        "................",
    ],
    [  # Change Watch: an eye and a pencil
        "................",
        "............kk..",
        "...........kyyk.",
        "..........kyyk..",
        ".........kyyk...",
        "........kyyk....",
        "..kkkkkkkyk.....",
        ".k.....kkk......",
        "k..yyy..k.......",
        "k..yky..k.......",
        "k..yyy..k.......",
        ".k.....k........",
        "..kkkkk.........",
        "................",
        "................",
    ],
    [  # Delete Watch: an eye and a minus
        "................",
        "................",
        "................",
        "........rrrrrr..",
        "........rrrrrr..",
        "................",
        "..kkkkk.........",
        ".k.....k........",
        "k..yyy..k.......",
        "k..yky..k.......",
        "k..yyy..k.......",
        ".k.....k........",
        "..kkkkk.........",
        "................",
        "................",
    ],
    [  # Clear Watches: a cross
        "................",
        "..rr........rr..",
        "..rrr......rrr..",
        "...rrr....rrr...",
        "....rrr..rrr....",
        ".....rrrrrr.....",
        "......rrrr......",
        "......rrrr......",
        ".....rrrrrr.....",
        "....rrr..rrr....",
        "...rrr....rrr...",
        "..rrr......rrr..",
        "..rr........rr..",
        "................",
        "................",
    ],
]


def pixels(rows):
    assert len(rows) == HEIGHT, rows
    out = []
    for row in rows:
        assert len(row) == WIDTH, row
        for ch in row:
            if ch == '.':
                out.append(0x00000000)
            else:
                r, g, b = PALETTE[ch]
                # Bytes in memory R, G, B, A: the little-endian word is A B G R.
                out.append(0xFF000000 | (b << 16) | (g << 8) | r)
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "Files", "Debug", "Win32", "Debug_ToolbarImages.h")
    lines = [
        "// Written by tools/debugger_toolbar/make_toolbar_images.py; do not edit by hand.",
        "// The debugger toolbar's nine pictures in button order, 16 x 15 pixels each, one",
        "// 32-bit word per pixel whose bytes in memory are red, green, blue and alpha.",
        "#pragma once",
        "#include <cstdint>",
        "",
        "constexpr int kDebugToolbarImageWidth = %d;" % WIDTH,
        "constexpr int kDebugToolbarImageHeight = %d;" % HEIGHT,
        "constexpr int kDebugToolbarImageCount = %d;" % len(IMAGES),
        "inline constexpr uint32_t kDebugToolbarImages[kDebugToolbarImageCount][%d] = {" % (WIDTH * HEIGHT),
    ]
    for image in IMAGES:
        px = pixels(image)
        lines.append("    {")
        for i in range(0, len(px), 8):
            lines.append("        " + ", ".join("0x%08Xu" % p for p in px[i:i + 8]) + ",")
        lines.append("    },")
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
