#!/usr/bin/python3
"""Writes the reader test files with two independent tools, ImageMagick and PIL, and what each
file holds according to those tools.

Usage: make_reader_fixtures.py OUTPUT_DIR CONVERT

OUTPUT_DIR/manifest.txt gets one line per file: "NAME TYPE WIDTH HEIGHT REFERENCE", where TYPE is
0 (grey) or 1 (interleaved RGB) and REFERENCE the tool's decoding of the file as raw bytes (R, G, B
or grey, top row first); TYPE -1 marks a file the reader must refuse (REFERENCE is then "-").
For 8-bit BMPs the reference is the raw colour-table indices, as PIL reads them.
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


def picture(width):
    image = Image.new("RGB", (width, HEIGHT))
    image.putdata([((37 * x + 11 * y + 5) % 256, (53 * x + 29 * y + 100) % 256, (71 * x + 13 * y + 200) % 256)
                   for y in range(HEIGHT) for x in range(width)])
    return image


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
        rgb.quantize(colors=40).save(path("pil8_%d.bmp" % w))
        rgb.convert("L").save(path("pilgrey8_%d.bmp" % w))
        for name in ("pil24_%d.bmp", "pil32_%d.bmp"):
            entries.append((name % w, 1, w, "rgb"))
        for name in ("pil8_%d.bmp", "pilgrey8_%d.bmp"):
            entries.append((name % w, 0, w, "indices"))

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
                    ("im8_%d.bmp" % w, 0, w, "indices"), ("im3_grey8_%d.bmp" % w, 0, w, "indices"),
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
        entries.append(("shorttable_%d.bmp" % w, 0, w, "indices"))

    def reference(entry):
        name, kind, w, how = entry
        if kind < 0:
            return entry, "-"
        if how.startswith("same:"):
            return entry, how[5:] + ".raw"
        if how == "indices":
            image = Image.open(path(name))
            if image.mode not in ("P", "L"):
                sys.exit("make_reader_fixtures: PIL reads %s as %s, not as indices" % (name, image.mode))
            data = bytes(image.getdata())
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
