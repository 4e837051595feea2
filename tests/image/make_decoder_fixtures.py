#!/usr/bin/python3
"""Writes the PNG and JPEG reader test files with ImageMagick and PIL, and what each holds.

Usage: make_decoder_fixtures.py OUTPUT_DIR CONVERT

OUTPUT_DIR/manifest.txt gets one line per file: "NAME TYPE WIDTH HEIGHT TOLERANCE", TYPE 0 (grey) or
1 (interleaved RGB), and NAME.raw holds the expected pixels (R, G, B or grey, top row first). The
expectations come from the formats' own arithmetic where the file has more than 8 bits or an alpha
channel (16-bit samples: round(v * 255 / 65535); alpha over white: round((c a + 255 (255 - a)) / 255)),
and from the writing tool's own decoding otherwise. TOLERANCE is the largest difference allowed per
sample: 0 for lossless files, more for JPEG, whose decoders may round differently.
"""

import os
import struct
import subprocess
import sys

from PIL import Image

W, H = 7, 5  # odd sizes: no row of these lines up with a power of two


def samples(channels, depth):
    top = (1 << depth) - 1
    return [((x * 977 + y * 4099 + c * 21011) * 37) % (top + 1) for y in range(H) for x in range(W)
            for c in range(channels)]


def over_white(value, alpha):
    return (value * alpha + 255 * (255 - alpha) + 127) // 255


def scale16(v):
    return (v * 255 + 32767) // 65535


def main():
    out, convert = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)
    entries = []  # name, type, tolerance, expected bytes

    def add(name, kind, tolerance, expected):
        assert len(expected) == W * H * (1 if kind == 0 else 3), name
        entries.append((name, kind, tolerance, bytes(expected)))

    def magick(raw, layout, depth, name, *options):
        open(path(name + ".in"), "wb").write(raw)
        subprocess.run([convert, "-size", "%dx%d" % (W, H), "-depth", str(depth), "-endian", "MSB", "%s:%s" % (layout, path(name + ".in")),
                        *options, path(name)], check=True)
        os.remove(path(name + ".in"))

    rgb8 = samples(3, 8)
    grey8 = samples(1, 8)
    Image.frombytes("RGB", (W, H), bytes(rgb8)).save(path("rgb8.png"))
    add("rgb8.png", 1, 0, rgb8)
    Image.frombytes("L", (W, H), bytes(grey8)).save(path("grey8.png"))
    add("grey8.png", 0, 0, grey8)
    magick(bytes(rgb8), "rgb", 8, "interlaced.png", "-interlace", "PNG")
    add("interlaced.png", 1, 0, rgb8)

    rgb16 = samples(3, 16)
    magick(struct.pack(">%dH" % len(rgb16), *rgb16), "rgb", 16, "rgb16.png")
    add("rgb16.png", 1, 0, [scale16(v) for v in rgb16])
    grey16 = samples(1, 16)
    magick(struct.pack(">%dH" % len(grey16), *grey16), "gray", 16, "grey16.png")
    add("grey16.png", 0, 0, [scale16(v) for v in grey16])

    rgba = samples(4, 8)
    for i in range(0, len(rgba), 4 * 3):  # fully opaque and fully transparent pixels among the rest
        rgba[i + 3] = 255 if (i // 12) % 2 else 0
    Image.frombytes("RGBA", (W, H), bytes(rgba)).save(path("rgba.png"))
    add("rgba.png", 1, 0, [over_white(rgba[i + c], rgba[i + 3]) for i in range(0, len(rgba), 4) for c in range(3)])
    grey_alpha = samples(2, 8)
    Image.frombytes("LA", (W, H), bytes(grey_alpha)).save(path("grey_alpha.png"))
    add("grey_alpha.png", 0, 0, [over_white(grey_alpha[i], grey_alpha[i + 1]) for i in range(0, len(grey_alpha), 2)])

    # A palette with a transparent entry: index 3 is flattened to white.
    palette = [(i * 40 % 256, i * 90 % 256, i * 150 % 256) for i in range(16)]
    indices = [v % 16 for v in grey8]
    image = Image.frombytes("P", (W, H), bytes(indices))
    image.putpalette([c for entry in palette for c in entry])
    image.save(path("palette.png"), transparency=3)
    add("palette.png", 1, 0, [255 if i == 3 else palette[i][c] for i in indices for c in range(3)])
    # One bit per pixel: 0 and 255.
    bits = [255 if v > 127 else 0 for v in grey8]
    Image.frombytes("L", (W, H), bytes(bits)).convert("1").save(path("grey1.png"))
    add("grey1.png", 0, 0, bits)

    # JPEG: the reference is PIL's decoding of the file.
    for name, options in [("baseline.jpg", []), ("progressive.jpg", ["-interlace", "JPEG"])]:
        magick(bytes(rgb8), "rgb", 8, name, "-quality", "90", *options)
        add(name, 1, 0, Image.open(path(name)).convert("RGB").tobytes())
    magick(bytes(grey8), "gray", 8, "grey.jpg", "-quality", "90")
    add("grey.jpg", 0, 0, Image.open(path("grey.jpg")).tobytes())
    # CMYK, as print work writes it; ImageMagick's own conversion back to RGB is the reference.
    magick(bytes(rgb8), "rgb", 8, "cmyk.jpg", "-colorspace", "CMYK", "-quality", "95")
    back = subprocess.run([convert, path("cmyk.jpg"), "-colorspace", "sRGB", "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout
    add("cmyk.jpg", 1, 3, back)

    with open(path("manifest.txt"), "w") as manifest:
        for name, kind, tolerance, expected in entries:
            open(path(name + ".raw"), "wb").write(expected)
            manifest.write("%s %d %d %d %d\n" % (name, kind, W, H, tolerance))


if __name__ == "__main__":
    main()
