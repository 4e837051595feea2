#!/usr/bin/python3
"""Writes the reader test files with two independent tools, ImageMagick and PIL, and what each
file holds according to those tools.

Usage: make_reader_fixtures.py OUTPUT_DIR CONVERT

OUTPUT_DIR/manifest.txt gets one line per file: "NAME TYPE WIDTH HEIGHT REFERENCE", where TYPE is
0 (grey) or 1 (interleaved RGB) and REFERENCE the tool's decoding of the file as raw bytes (R, G, B
or grey, top row first); TYPE -1 marks a file the reader must refuse (REFERENCE is then "-").
For 8-bit BMPs the reference is PIL's conversion of the file to grey ("L"), through its colour
table. PIL weighs R, G and B as 19595, 38470 and 7471 in 16-bit fixed point, which the reader's
0.299 R + 0.587 G + 0.114 B in 15-bit fixed point does not match for every colour: the colours of
the palette pictures are chosen where the two agree, and the agreement is checked on PIL's own
conversions, so the reference is still PIL's decoding alone.
"""

import os
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from PIL import Image

# 17 rows give every picture more than 16 colours, so ImageMagick writes palette files with 8 bits
# per pixel (and a colour table shorter than 256 entries) rather than 4.
HEIGHT = 17
WIDTHS = range(1, 6)  # every row padding of 8-bit and 24-bit rows


def reader_grey(colour):
    r, g, b = colour
    return (9797 * r + 19235 * g + 3736 * b + 16384) >> 15


def pil_greys(colours):
    """PIL's grey of each colour, converted both as RGB and through a colour table."""
    rgb = Image.new("RGB", (len(colours), 1))
    rgb.putdata(colours)
    palette = Image.new("P", (len(colours), 1))
    palette.putpalette([v for c in colours for v in c])
    palette.putdata(range(len(colours)))
    greys = list(rgb.convert("L").getdata())
    if greys != list(palette.convert("L").getdata()):
        sys.exit("make_reader_fixtures: PIL converts RGB and palette colours differently")
    return greys


def agreeing(colours):
    """Each colour, with its blue raised (mod 256) until PIL's grey of it is the reader's."""
    result = []
    for colour in colours:
        r, g, b = colour
        while pil_greys([(r, g, b)])[0] != reader_grey((r, g, b)):
            b = (b + 1) % 256
        result.append((r, g, b))
    return result


def picture(width):
    image = Image.new("RGB", (width, HEIGHT))
    image.putdata(agreeing([((37 * x + 11 * y + 5) % 256, (53 * x + 29 * y + 100) % 256,
                             (71 * x + 13 * y + 200) % 256) for y in range(HEIGHT) for x in range(width)]))
    return image


def quantized(image, colours):
    """A palette picture of at most `colours` colours, each one where the two greys agree."""
    result = image.quantize(colors=colours)
    palette = result.getpalette()[:3 * colours]
    fixed = agreeing([tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)])
    result.putpalette([v for c in fixed for v in c])
    return result


def top_down(source, target):
    """The same picture stored top row first: negated height, rows in reverse order."""
    data = bytearray(open(source, "rb").read())
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    stride = (width * bits // 8 + 3) // 4 * 4
    rows = [data[offset + i * stride: offset + (i + 1) * stride] for i in range(height)]
    struct.pack_into("<i", data, 22, -height)
    data[offset: offset + stride * height] = b"".join(reversed(rows))
    open(target, "wb").write(data)


def main():
    out, convert = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)
    entries = []  # (name, type, width, height, how the reference is made)
    commands = []

    for w in WIDTHS:
        rgb = picture(w)
        source = "source_%d.ppm" % w
        rgb.save(path(source))
        grey_source = "source_grey_%d.pgm" % w
        grey = Image.new("L", rgb.size)
        grey.putdata([(37 * x + 11 * y + 5) % 256 for y in range(HEIGHT) for x in range(w)])
        grey.save(path(grey_source))

        # PIL writes the classic 40-byte information header.
        rgb.save(path("pil24_%d.bmp" % w))
        rgba = rgb.copy()
        alpha = Image.new("L", rgb.size)
        alpha.putdata([(x * 31 + y * 7 + 1) % 256 for y in range(HEIGHT) for x in range(w)])
        rgba.putalpha(alpha)
        rgba.save(path("pil32_%d.bmp" % w))
        quantized(rgb, 40).save(path("pil8_%d.bmp" % w))
        rgb.convert("L").save(path("pilgrey8_%d.bmp" % w))
        for name in ("pil24_%d.bmp", "pil32_%d.bmp"):
            entries.append((name % w, 1, w, "rgb"))
        for name in ("pil8_%d.bmp", "pilgrey8_%d.bmp"):
            entries.append((name % w, 0, w, "pilgrey"))

        # ImageMagick: its default BMP has a 124-byte information header, BMP3: the 40-byte one;
        # palette files need -compress None (RLE is refused), and 32-bit ones use bit fields (refused).
        commands += [
            [convert, path(source), path("im24_%d.bmp" % w)],
            [convert, path(source), "BMP3:" + path("im3_24_%d.bmp" % w)],
            [convert, path(source), "-type", "Palette", "-compress", "None", path("im8_%d.bmp" % w)],
            [convert, path(grey_source), "-type", "Palette", "-compress", "None",
             "BMP3:" + path("im3_grey8_%d.bmp" % w)],
            [convert, path(source), "-type", "Palette", "BMP3:" + path("im3_rle8_%d.bmp" % w)],
            [convert, path(source), "-alpha", "on", path("im32_%d.bmp" % w)],
            [convert, path(source), "-depth", "8", path("im_%d.pgm" % w)],
            [convert, path(source), "-depth", "8", path("im_%d.ppm" % w)],
        ]
        entries += [("im24_%d.bmp" % w, 1, w, "rgb"), ("im3_24_%d.bmp" % w, 1, w, "rgb"),
                    ("im8_%d.bmp" % w, 0, w, "pilgrey"), ("im3_grey8_%d.bmp" % w, 0, w, "pilgrey"),
                    ("im3_rle8_%d.bmp" % w, -1, w, None), ("im32_%d.bmp" % w, -1, w, None),
                    ("im_%d.pgm" % w, 0, w, "grey"), ("im_%d.ppm" % w, 1, w, "rgb")]

    with ThreadPoolExecutor(max_workers=4) as pool:
        for result in pool.map(lambda c: subprocess.run(c, capture_output=True), commands):
            if result.returncode != 0:
                sys.exit("make_reader_fixtures: %s failed: %s" % (" ".join(result.args), result.stderr))

    for w in WIDTHS:
        for name in ("pil24_%d.bmp", "pil32_%d.bmp", "pil8_%d.bmp", "im24_%d.bmp", "im8_%d.bmp"):
            source = name % w
            top_down(path(source), path("topdown_" + source))
            entry = next(e for e in entries if e[0] == source)
            entries.append(("topdown_" + source,) + entry[1:3] + ("same:" + source,))

    # A colour table of only the 40 colours in use, as the colours-used field allows: the pixels
    # follow it, well before where a full table would end.
    for w in WIDTHS:
        data = bytearray(open(path("pil8_%d.bmp" % w), "rb").read())
        offset, = struct.unpack_from("<I", data, 10)
        trimmed = data[:54 + 40 * 4] + data[offset:]
        struct.pack_into("<I", trimmed, 2, len(trimmed))
        struct.pack_into("<I", trimmed, 10, 54 + 40 * 4)
        struct.pack_into("<I", trimmed, 46, 40)
        open(path("shorttable_%d.bmp" % w), "wb").write(trimmed)
        entries.append(("shorttable_%d.bmp" % w, 0, w, "pilgrey"))

    def reference(entry):
        name, kind, w, how = entry
        if kind < 0:
            return entry, "-"
        if how.startswith("same:"):
            return entry, how[5:] + ".raw"
        if how == "pilgrey":
            image = Image.open(path(name))
            if image.mode not in ("P", "L"):
                sys.exit("make_reader_fixtures: PIL reads %s as %s, not as a palette file" % (name, image.mode))
            data = bytes(image.convert("L").getdata())
        else:
            data = subprocess.run([convert, path(name), ("gray:-" if how == "grey" else "rgb:-")],
                                  capture_output=True, check=True).stdout
        if len(data) != (3 if kind == 1 else 1) * w * HEIGHT:
            sys.exit("make_reader_fixtures: %s decodes to %d bytes" % (name, len(data)))
        open(path(name + ".raw"), "wb").write(data)
        return entry, name + ".raw"

    with ThreadPoolExecutor(max_workers=4) as pool:
        done = list(pool.map(reference, entries))
    with open(path("manifest.txt"), "w") as manifest:
        for (name, kind, w, _), ref in done:
            manifest.write("%s %d %d %d %s\n" % (name, kind, w, HEIGHT, ref))


if __name__ == "__main__":
    main()
