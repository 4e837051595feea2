#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid files of every format the readers take
and the malformed and edge-case files they must refuse cleanly. Run it from anywhere; it rewrites
fuzz/corpus/<target>/ for the targets it knows and leaves other files (found crashes) alone."""
import io
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bpp, rows=None, compression=0, reserved=(0, 0), signature=b"BM", pixel_bytes=None):
    """A BMP with a 54-byte header; rows are lists of file pixel bytes, stored as given."""
    bytes_pp = max(bpp // 8, 1)
    header = signature + struct.pack("<IHHI", 0, reserved[0], reserved[1], 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, 0, 2835, 2835, 0, 0)
    body = b""
    if bpp == 8:
        body += bytes(i // 4 for i in range(1024))  # a colour table, never read
    if pixel_bytes is not None:
        body += pixel_bytes
    elif rows is not None:
        stride = abs(width) * bytes_pp
        pad = (4 - stride % 4) % 4
        for row in rows:
            body += bytes(row) + b"\0" * pad
    return header + body


def gradient_rows(width, height, bytes_pp):
    return [[(x * 40 + y * 90 + c * 17) % 256 for x in range(width) for c in range(bytes_pp)]
            for y in range(height)]


def bmp_seeds():
    seeds = {
        "rgb24_3x2_bottom_up.bmp": bmp(3, 2, 24, gradient_rows(3, 2, 3)),
        "rgb24_3x2_top_down.bmp": bmp(3, -2, 24, gradient_rows(3, 2, 3)),
        "rgb24_1x1.bmp": bmp(1, 1, 24, [[3, 2, 1]]),
        "rgb32_2x2.bmp": bmp(2, 2, 32, gradient_rows(2, 2, 4)),
        "grey8_3x2.bmp": bmp(3, 2, 8, gradient_rows(3, 2, 1)),
        "grey8_5x5.bmp": bmp(5, 5, 8, gradient_rows(5, 5, 1)),
        "bpp1.bmp": bmp(8, 1, 1, pixel_bytes=b"\xaa\0\0\0"),
        "bpp4.bmp": bmp(2, 1, 4, pixel_bytes=b"\x12\0\0\0"),
        "bpp16.bmp": bmp(2, 1, 16, pixel_bytes=b"\0\0\0\0"),
        "compression_rle8.bmp": bmp(3, 2, 8, gradient_rows(3, 2, 1), compression=1),
        "width_0.bmp": bmp(0, 2, 24, pixel_bytes=b"\0" * 8),
        "height_0.bmp": bmp(3, 0, 24, pixel_bytes=b""),
        "width_negative.bmp": bmp(-3, 2, 24, pixel_bytes=b"\0" * 24),
        "height_int_min.bmp": bmp(3, -2**31, 24, pixel_bytes=b"\0" * 24),
        "width_int_max.bmp": bmp(2**31 - 1, 1, 24, pixel_bytes=b"\0" * 24),
        "huge_area.bmp": bmp(65536, 65536, 32, pixel_bytes=b"\0" * 16),
        "reserved_set.bmp": bmp(3, 2, 24, gradient_rows(3, 2, 3), reserved=(1, 0)),
        "signature_ba.bmp": bmp(3, 2, 24, gradient_rows(3, 2, 3), signature=b"BA"),
        "pixels_short.bmp": bmp(3, 2, 24, pixel_bytes=b"\1" * 23),
        "header_short.bmp": bmp(3, 2, 24)[:53],
        "grey8_table_short.bmp": bmp(3, 2, 8, pixel_bytes=b"")[:54 + 500],
        "empty.bmp": b"",
    }
    return seeds


def pnm_seeds():
    grey8 = bytes(range(10, 90, 10))
    rgb = bytes(range(1, 13))
    return {
        "p5_comment.pgm": b"P5\n# a comment\n4 2\n255\n" + grey8,
        "p5_single_spaces.pgm": b"P5 4 2 255 " + grey8,
        "p5_crlf.pgm": b"P5\r\n4\r\n2\r\n255\r\n" + grey8,
        "p6_2x2.ppm": b"P6\n2 2\n255\n" + rgb,
        "p6_1x1.ppm": b"P6 1 1 255\n\x01\x02\x03",
        "p5_two_comments.pgm": b"P5\n#one\n#two\n4 2 255\n" + grey8,
        "p5_comment_then_empty_token.pgm": b"P5\n#c\n 4 2 255\n" + grey8,
        "p5_tab_in_token.pgm": b"P5 \t4 2 255\n" + grey8,
        "p5_max_65535.pgm": b"P5 4 2 65535\n" + grey8 * 2,
        "p5_max_15.pgm": b"P5 4 2 15\n" + grey8,
        "p2_text.pgm": b"P2\n2 1\n255\n1 2\n",
        "p3_text.ppm": b"P3\n1 1\n255\n1 2 3\n",
        "p5_width_0.pgm": b"P5 0 2 255\n",
        "p5_negative.pgm": b"P5 -4 2 255\n" + grey8,
        "p5_overflow.pgm": b"P5 99999999999 2 255\n" + grey8,
        "p5_product_overflow.pgm": b"P5 65536 65536 255\n" + grey8,
        "p6_product_overflow.ppm": b"P6 46341 46341 255\n" + rgb,
        "p5_pixels_short.pgm": b"P5 4 2 255\n" + grey8[:7],
        "p5_eof_in_comment.pgm": b"P5\n# no end",
        "p5_eof_in_token.pgm": b"P5 4 2 25",
        "p5_eof_after_magic.pgm": b"P5",
        "p5_letters.pgm": b"P5 a b 255\n" + grey8,
        "p5_long_token.pgm": b"P5 " + b"0" * 300 + b"4 2 255\n" + grey8,
        "magic_only_p.pgm": b"P",
        "empty.pgm": b"",
    }


def image_file_seeds(bmps, pnms):
    """Flag byte (bit 0: create the file), the name, a line feed, the contents."""
    def case(name, contents, create=True):
        return bytes([1 if create else 0]) + name + b"\n" + contents

    bmp_file = bmps["rgb24_3x2_bottom_up.bmp"]
    return {
        "lower_bmp": case(b"scene.bmp", bmp_file),
        "upper_bmp": case(b"SCENE.BMP", bmp_file),
        "mixed_case_bmp": case(b"scene.Bmp", bmp_file),
        "jpg": case(b"scene.jpg", bmp_file),
        "p6_named_pgm": case(b"x.pgm", pnms["p6_2x2.ppm"]),
        "p5_named_ppm": case(b"x.ppm", pnms["p5_comment.pgm"]),
        "upper_pgm": case(b"X.PGM", pnms["p5_comment.pgm"]),
        "upper_ppm": case(b"X.PPM", pnms["p6_2x2.ppm"]),
        "pnm_named_bmp": case(b"x.bmp", pnms["p5_comment.pgm"]),
        "short_name": case(b"bmp", bmp_file),
        "extension_only": case(b".bmp", bmp_file),
        "missing_file": case(b"missing.bmp", b"", create=False),
        "missing_short": case(b"a", b"", create=False),
    }


def capture_seeds(bmps, pnms):
    """Flag byte (bit 0 stereo, bit 1 re-open, bits 2-4 and 5-7 the extensions), 16-bit length of
    the first file, then both files' contents."""
    ext = {".bmp": 0, ".BMP": 1, ".pgm": 2, ".PGM": 3, ".ppm": 4, ".PPM": 5, ".Bmp": 6, ".jpg": 7}

    def case(first, second=b"", ext1=".bmp", ext2=".bmp", stereo=False, reopen=False):
        flags = (1 if stereo else 0) | (2 if reopen else 0) | ext[ext1] << 2 | ext[ext2] << 5
        return bytes([flags]) + struct.pack("<H", len(first)) + first + second

    colour = bmps["rgb24_3x2_bottom_up.bmp"]
    grey = bmps["grey8_3x2.bmp"]
    return {
        "mono_colour_bmp": case(colour),
        "mono_grey_bmp": case(grey),
        "mono_rgb32_bmp": case(bmps["rgb32_2x2.bmp"]),
        "mono_pgm": case(pnms["p5_comment.pgm"], ext1=".pgm"),
        "mono_ppm": case(pnms["p6_2x2.ppm"], ext1=".PPM"),
        "mono_missing_extension": case(colour, ext1=".jpg"),
        "mono_broken": case(bmps["pixels_short.bmp"]),
        "stereo_grey_colour": case(grey, colour, stereo=True),
        "stereo_colour_colour": case(colour, colour, stereo=True),
        "stereo_sizes_differ": case(colour, bmps["rgb32_2x2.bmp"], stereo=True),
        "stereo_second_broken": case(colour, b"BM", stereo=True),
        "stereo_ppm_pgm": case(pnms["p6_2x2.ppm"], bmps["rgb32_2x2.bmp"], ".ppm", ".BMP", stereo=True),
        "reopen_colour_then_grey": case(colour, grey, reopen=True),
        "reopen_stereo": case(grey, colour, stereo=True, reopen=True),
    }


def ring(width, height, cx, cy, radius, inside=50, line=200):
    return bytes(line if abs(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - radius) < 1.5 else inside
                 for y in range(height) for x in range(width))


def pipeline_seeds():
    """Mode byte, then the parameters as RunPipeline, RunCircleSearch and RunDrawing take them."""
    def threshold(value):  # Parameter(in, 9, 90)
        return (value + 90) // 9

    def pipeline(width, height, ftype, low, high, rmin, rmax, count, votes, edges, draw, pixels):
        return bytes([0, width, height, ftype, threshold(low), threshold(high), rmin + 4, rmax + 4,
                      count + 2, votes + 20, edges, draw, 16, 16, 1, 1]) + pixels

    grey_ring = ring(32, 32, 16, 16, 10)
    colour_ring = bytes(v for v in grey_ring for _ in range(3))
    # Circle search: sizes, radii, count, votes, point count, float flag, image, pattern, capacities.
    points = bytes([2, 36, 36, 12, 16, 5, 21, 16, 0, 20, 20, 1, 7, 1, 1, 1, 1])
    points += bytes(v for i in range(16) for v in (60 + 4 * i, 80 + 2 * i, 1 + i % 9, 8 - i % 9)) + b"\1"
    return {
        "grey_ring_defaults": pipeline(32, 32, 0, 50, 200, 8, 12, 1, 1, 0, 1, grey_ring),
        "colour_ring_edges": pipeline(32, 32, 1, 50, 200, 8, 12, 3, 1, 1, 1, colour_ring),
        "planar_ring": pipeline(32, 32, 2, 20, 60, 9, 11, 2, 1, 1, 1, colour_ring),
        "uniform": pipeline(16, 16, 0, 50, 200, 4, 8, 1, 1, 1, 1, bytes([77])),
        "min_above_max": pipeline(32, 32, 0, 50, 200, 12, 8, 1, 1, 0, 1, grey_ring),
        "zero_thresholds_zero_votes": pipeline(32, 32, 0, 0, 0, 0, 3, 5, 0, 1, 1, grey_ring),
        "negative_thresholds": pipeline(20, 20, 0, -90, -9, 2, 4, 2, 1, 1, 1, grey_ring),
        "high_below_low": pipeline(32, 32, 0, 200, 50, 8, 12, 1, 1, 1, 0, grey_ring),
        "tiny_images": pipeline(4, 3, 1, 10, 20, 1, 2, 1, 0, 1, 1, bytes([0, 255])),
        "empty_image": pipeline(0, 0, 0, 10, 20, 1, 2, 1, 0, 1, 1, b""),
        "no_circles_wanted": pipeline(32, 32, 0, 50, 200, 8, 12, -2, 1, 0, 1, grey_ring),
        "circle_search_points": points,
        "circle_search_floats": bytes([2, 14, 14, 4, 12, 3, 21, 4, 1, 10, 10, 0, 5, 1, 1, 1, 1]) +
        struct.pack("<4f", float("nan"), 1.0, 0.0, 0.0) + struct.pack("<4f", -1e30, 1e30, 1.0, 0.0) +
        struct.pack("<4f", float("inf"), 3.0, 0.6, 0.8) + struct.pack("<4f", 5.0, 5.0, 0.0, -1.0) + b"\1",
        # Region operations: three images (size, type, pattern), then calls: operation, four bounds,
        # a flag and whether the region is passed.
        "regions_copy_clear_convert": bytes([4, 8, 6, 1, 3, 4, 3, 1, 5, 8, 6, 2, 7, 6]) +
        bytes([0 * 9 + 1, 41, 41, 44, 43, 0, 1, 0 * 9 + 2, 41, 41, 44, 43, 1, 1, 1 * 9, 30, 30, 90, 90, 0, 1,
               2 * 9 + 2, 40, 40, 47, 45, 1, 1, 2 * 9 + 6, 39, 40, 41, 42, 0, 1, 3 * 9 + 2, 0, 0, 0, 0, 0, 0]),
        "regions_extreme_bounds": bytes([4, 8, 6, 0, 3, 8, 6, 0, 5, 20, 20, 1, 7, 3]) +
        bytes([0 * 9 + 1, 255, 0, 0, 0, 128, 255, 255, 255, 255, 127, 0, 0, 0, 0, 1, 1 * 9 + 1, 255, 0, 0, 0, 128,
               40, 255, 255, 255, 255, 127, 40, 0, 1, 2 * 9 + 1, 255, 0, 0, 0, 128, 40, 45, 255, 255, 255, 255, 127,
               1, 1]),
        "filters_mismatched": bytes([4, 10, 10, 0, 9, 10, 10, 0, 3, 4, 10, 1, 2, 4]) +
        bytes([4 * 9 + 1, 0, 0, 0, 0, 0, 0, 4 * 9 + 2, 0, 0, 0, 0, 0, 0, 5 * 9 + 1, 0, 0, 0, 0, 1, 0, 1,
               5 * 9 + 2, 0, 0, 0, 0, 0, 0, 0]),
        # Drawing: image, pattern, call count, then per call centre, radius, thickness, colour, kind.
        "drawing": bytes([3, 20, 20, 1, 3, 4]) +
        b"".join(struct.pack("<iiBB", cx, cy, radius, thickness + 3) + bytes([255, 0, 0, kind])
                 for cx, cy, radius, thickness, kind in [(80, 80, 40, 1, 0), (0, 80, 200, -1, 1),
                                                          (160, 40, 20, 2, 1), (40, 40, 0, 0, 3)]),
    }


class WindowScript:
    """Builds window_fuzzer inputs: a size byte, then operations as RunOperation reads them."""

    def __init__(self, width_step=15, height_step=15):
        self.data = bytearray([width_step | height_step << 4])

    def op(self, code, *args, window=0):
        self.data.append(code | (0x80 if window else 0))
        for a in args:
            self.data += a if isinstance(a, (bytes, bytearray)) else bytes([a & 0xFF])
        return self

    @staticmethod
    def text(t):
        return bytes([len(t)]) + t

    def widget(self, kind, x, y, w, h, text=b"", parent=255, extra=b"", window=0):
        return self.op(kind, x + 40, y + 40, w + 4, h + 4, parent, self.text(text), extra, window=window)

    def image(self, w, h, kind, seed, widget=0, window=0):
        return self.op(8, w, h, kind, seed, widget, window=window)

    def mouse(self, x, y, action, button=0):  # action 0 press, 1 move, 2 release, 3 click
        return self.op(14, x // 2 + 40, y // 2 + 40, button, action)

    def pump(self):
        return self.op(17)

    def handler(self, reactions=bytes(8), second_window=False):
        return self.op(23, 0, reactions, 1 if second_window else 0)


def window_seeds():
    seeds = {}
    # A selection drag over a large picture, then a smaller picture while the drag is on.
    s = WindowScript().handler(bytes([1, 0, 2, 3, 1, 4, 5, 1]))
    s.widget(0, 10, 10, 100, 100).image(48, 48, 1, 7).mouse(50, 12, 0).mouse(56, 16, 1).pump()
    s.image(5, 5, 0, 3).pump().mouse(56, 16, 2).pump()
    seeds["selection_then_smaller_image"] = bytes(s.data)
    # Every control kind, then clicks and drags over them and typed text.
    s = WindowScript().handler(bytes([0, 2, 3, 0, 4, 2, 1, 3]))
    s.widget(1, 0, 0, 60, 20, b"Show Edges").widget(2, 0, 24, 60, 20, b"label")
    s.widget(3, 0, 48, 60, 20, b"check", extra=b"\1").widget(4, 70, 0, 60, 20, b"edit")
    s.widget(5, 70, 30, 100, 30, extra=b"\0\0\0\0\1\xff\x6e\1\x32")
    s.widget(6, 70, 70, 80, 20, b"combo", extra=b"\x05\x03").widget(7, 150, 100, 30, 30)
    s.mouse(30, 10, 3).mouse(10, 58, 3).mouse(100, 10, 3).op(16, s.text(b"typed Text!"))
    s.mouse(80, 45, 0).mouse(120, 45, 1).mouse(160, 45, 1).mouse(160, 45, 2)
    s.mouse(100, 80, 3).mouse(100, 100, 3).pump().op(22, 0, 0).op(10, 3, 0).op(11, 4, 5, b"\x07\0\0\0")
    seeds["every_control"] = bytes(s.data)
    # Two windows: closing one hides it, closing both asks to quit.
    s = WindowScript(3, 3).handler(second_window=True)
    s.widget(0, 0, 0, 30, 30, window=1).image(20, 20, 2, 5, window=1).op(19, window=1).pump().op(19).pump()
    seeds["two_windows_closed"] = bytes(s.data)
    # Keys to a focused image widget, and posted mouse and command messages.
    s = WindowScript().handler(bytes([2] * 8))
    s.widget(0, 5, 5, 60, 60).image(40, 40, 0, 9).mouse(20, 20, 0, button=1).op(15, 0x41, 1).op(15, 0x25, 0)
    s.op(20, 1, 0, b"\0\0\0\0", b"\x0a\0\x0a\0", 1).op(20, 10, 1, b"\x01\0\0\0", b"\0\0\0\0", 0)
    s.op(21, 1, 0, 1, 1, 1).pump()
    seeds["keys_and_posted_messages"] = bytes(s.data)
    return seeds


def hough_seeds():
    """Frame size, radii, circle count and minimum votes as the bytes InRange reads, then commands:
    0 x y angle (a point), 1 x y angle copies (a pile), 2 or 3 x y angle cx cy radius count (a ring,
    its directions exact or 1.5 degrees off)."""
    def case(width, height, rmin, span, circles, min_votes, *commands):
        return bytes([width - 3, height - 3, rmin, span, circles, min_votes + 1]) + b"".join(bytes(c) for c in commands)

    return {
        "ring-at-corner": case(64, 64, 100, 10, 3, 1, [2, 0, 0, 0, 0, 0, 128, 60], [3, 10, 10, 5, 250, 250, 200, 40]),
        "pile-small-radii": case(23, 23, 0, 3, 4, 1, [1, 128, 128, 40, 255], [0, 50, 60, 70]),
        "rings-near-each-other": case(64, 48, 20, 8, 6, 1, [2, 0, 0, 0, 128, 128, 100, 80],
                                      [2, 0, 0, 0, 136, 128, 100, 40], [3, 0, 0, 0, 60, 60, 50, 30]),
        "tied-points": case(33, 33, 5, 0, 5, 0, [0, 100, 100, 0], [0, 100, 100, 128], [0, 150, 100, 64],
                            [0, 100, 150, 192]),
    }


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    """A PNG of filtered rows (each row's first byte is its filter type), chunks in extra before IDAT."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra +
            png_chunk(b"IDAT", zlib.compress(b"".join(rows))) + png_chunk(b"IEND", b""))


def png_seeds():
    rgb = [b"\0" + bytes((x * 40 + y * 90 + c * 17) % 256 for x in range(3) for c in range(3)) for y in range(2)]
    rgb_up = [bytes([2]) + row[1:] for row in rgb]  # the "up" filter on every row
    valid = png(3, 2, 8, 2, rgb)
    palette = png_chunk(b"PLTE", bytes(range(12))) + png_chunk(b"tRNS", b"\xff\x00")
    return {
        "rgb8_3x2.png": valid,
        "rgb8_up_filter.png": png(3, 2, 8, 2, rgb_up),
        "grey1_8x2.png": png(8, 2, 1, 0, [b"\0\xa5", b"\0\x5a"]),
        "grey16_2x2.png": png(2, 2, 16, 0, [b"\0\x12\x34\xff\xff", b"\0\x00\x01\x80\x00"]),
        "grey_alpha_2x1.png": png(2, 1, 8, 4, [b"\0\x10\x00\x80\xff"]),
        "rgba16_1x1.png": png(1, 1, 16, 6, [b"\0" + bytes(range(8))]),
        "palette_trns_4x1.png": png(4, 1, 2, 3, [b"\0\x1b"], extra=palette),
        "rgb_trns_2x1.png": png(2, 1, 8, 2, [b"\0\1\2\3\4\5\6"], extra=png_chunk(b"tRNS", b"\0\1\0\2\0\3")),
        "interlaced_grey_3x3.png": png(3, 3, 8, 0, [b"\0\x01", b"\0\x02", b"\0\x03\x04", b"\0\x05\x06",
                                                   b"\0\x07\x08\x09"], interlace=1),
        "truncated_in_idat.png": valid[:50],
        "without_iend.png": valid[:-12],
        "bad_ihdr_crc.png": valid[:29] + b"\0" + valid[30:],
        "claims_100000x100000.png": png(100000, 100000, 8, 2, [b"\0" * 64]),
        "claims_int_max_width.png": png(2**31 - 1, 1, 8, 0, [b"\0" * 8]),
        "signature_only.png": b"\x89PNG\r\n\x1a\n",
        "ztxt_bomb.png": png(1, 1, 8, 0, [b"\0\0"], extra=png_chunk(b"zTXt", b"k\0\0" + zlib.compress(b"a" * 1000000))),
    }


def jpeg_seeds():
    """Small JPEGs of every kind the reader decodes, written by PIL, and damaged copies."""
    from PIL import Image
    picture = Image.new("RGB", (16, 16))
    picture.putdata([(x * 16, y * 16, (x + y) * 8) for y in range(16) for x in range(16)])

    def encoded(image, **options):
        out = io.BytesIO()
        image.save(out, "JPEG", **options)
        return out.getvalue()

    baseline = encoded(picture, quality=90)
    sof = baseline.index(b"\xff\xc0")
    bomb = baseline[:sof + 5] + struct.pack(">HH", 65500, 65500) + baseline[sof + 9:]
    return {
        "baseline_16x16.jpg": baseline,
        "progressive_16x16.jpg": encoded(picture, quality=90, progressive=True),
        "grey_16x16.jpg": encoded(picture.convert("L"), quality=90),
        "cmyk_16x16.jpg": encoded(picture.convert("CMYK"), quality=90),
        "subsampled_420.jpg": encoded(picture, quality=50, subsampling=2),
        "truncated.jpg": baseline[:len(baseline) // 2],
        "without_eoi.jpg": baseline[:-2],
        "claims_65500x65500.jpg": bomb,
        "soi_only.jpg": b"\xff\xd8\xff",
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    bmps = bmp_seeds()
    pnms = pnm_seeds()
    write("read_bmp_fuzzer", bmps)
    write("read_pnm_fuzzer", pnms)
    write("read_image_file_fuzzer", image_file_seeds(bmps, pnms))
    write("capture_fuzzer", capture_seeds(bmps, pnms))
    write("pipeline_fuzzer", pipeline_seeds())
    write("hough_fuzzer", hough_seeds())
    write("window_fuzzer", window_seeds())
    write("read_png_fuzzer", png_seeds())
    write("read_jpeg_fuzzer", jpeg_seeds())


if __name__ == "__main__":
    main()
