#!/usr/bin/python3
"""End-to-end tests of the built houghcircles program. Every input file is written at test time:
pictures by ImageMagick and PIL, videos by Debian's ffmpeg, damaged files by this script. Results
are read with Python's json and csv modules.

Usage: cli_e2e.py PROGRAM SCENE [--wine] [unittest arguments]
PROGRAM is the built program (an .exe run through wine with --wine), SCENE the bundled demo scene.
"""

import csv
import io
import json
import os
import pty
import resource
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from PIL import Image, ImageDraw

PROGRAM = None
SCENE = None
WINE = False
# Sanitizer builds reserve more address space than any limit that would show a large allocation.
ADDRESS_LIMIT = True
WORK = None
CONVERT = shutil.which("convert", path="/usr/bin") or shutil.which("convert")
FFMPEG = shutil.which("ffmpeg", path="/usr/bin") or shutil.which("ffmpeg")
# JPEG is lossy: its circles may move by this much (pixels) against the lossless files.
JPEG_TOLERANCE = 1.5


def native_only(reason):
    """Skips a test when the program runs under wine; decided when the test runs, after the
    command line has been read."""
    def wrap(test):
        def checked(self, *args, **kwargs):
            if WINE:
                self.skipTest(reason)
            return test(self, *args, **kwargs)
        checked.__name__ = test.__name__
        return checked
    return wrap


def run(*args, cwd=None, timeout=120, **kwargs):
    command = (["wine", PROGRAM] if WINE else [PROGRAM]) + [str(a) for a in args]
    return subprocess.run(command, cwd=cwd or WORK, capture_output=True, timeout=timeout, **kwargs)


def lines(result):
    return [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]


def without_times(records):
    return [{k: v for k, v in r.items() if k != "times_ms"} for r in records]


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_claiming(width, height):
    """A valid-looking PNG header with a tiny pixel stream: a decompression bomb's shape."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(b"\0" * 64)) +
            png_chunk(b"IEND", b""))


def jpeg_claiming(source, width, height):
    """A real JPEG whose frame header claims another size."""
    data = bytearray(open(source, "rb").read())
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            struct.pack_into(">HH", data, at + 5, height, width)
            return bytes(data)
        at += 2 + length
    raise AssertionError("no frame header")


def ring_picture(path, cx, cy, radius=110, size=(640, 480)):
    image = Image.new("RGB", size, (30, 60, 90))
    draw = ImageDraw.Draw(image)
    draw.ellipse([cx - radius, cy - radius, cx + radius, cy + radius], outline=(250, 250, 250), width=4)
    image.save(path)


def setUpModule():
    global WORK
    WORK = tempfile.mkdtemp(prefix="cli_e2e.")
    w = lambda name: os.path.join(WORK, name)
    scene = Image.open(SCENE).convert("RGB")
    # The same scene in every format.
    os.makedirs(w("formats"))
    f = lambda name: os.path.join(WORK, "formats", name)
    scene.save(f("scene.bmp"))
    scene.save(f("rgb8.png"))
    scene.convert("RGBA").save(f("rgba.png"))
    grey = scene.convert("L")
    grey.save(f("grey.pgm"))
    # A palette of the 256 greys holds the grey scene exactly; so do grey+alpha and 16-bit grey.
    palette = Image.new("P", grey.size)
    palette.putpalette([v for i in range(256) for v in (i, i, i)])
    palette.putdata(list(grey.getdata()))
    palette.save(f("grey_palette.png"))
    grey.convert("LA").save(f("grey_alpha.png"))
    subprocess.run([CONVERT, f("grey.pgm"), "-depth", "16", f("grey16.png")], check=True)
    scene.save(f("colour.ppm"))
    subprocess.run([CONVERT, f("scene.bmp"), "-depth", "16", f("rgb16.png")], check=True)
    subprocess.run([CONVERT, f("scene.bmp"), "-quality", "95", f("baseline.jpg")], check=True)
    subprocess.run([CONVERT, f("scene.bmp"), "-quality", "95", "-interlace", "JPEG", f("progressive.jpg")],
                   check=True)
    subprocess.run([CONVERT, f("scene.bmp"), "-colorspace", "Gray", "-quality", "95", f("grey.jpg")], check=True)
    # Content decides, not the name: a PNG named .bmp and a JPEG without an extension.
    shutil.copy(f("rgb8.png"), f("png_named.bmp"))
    shutil.copy(f("baseline.jpg"), f("jpeg_without_extension"))

    # A folder of good and bad files.
    os.makedirs(w("mixed/sub"))
    m = lambda name: os.path.join(WORK, "mixed", name)
    scene.save(m("a_good.png"))
    png = open(m("a_good.png"), "rb").read()
    open(m("b_truncated.png"), "wb").write(png[:len(png) // 2])
    jpeg = open(f("baseline.jpg"), "rb").read()
    open(m("c_truncated.jpg"), "wb").write(jpeg[:len(jpeg) // 2])
    open(m("d_text.jpg"), "wb").write(b"not a picture\n")
    open(m("e_empty.png"), "wb").write(b"")
    corrupt = bytearray(png)
    corrupt[len(png) // 3: len(png) // 3 + 64] = b"\x55" * 64
    open(m("f_corrupt.png"), "wb").write(bytes(corrupt))
    shutil.copy(f("baseline.jpg"), m("g_good.jpg"))
    open(m("notes.txt"), "wb").write(b"left alone: neither an image by name nor by content\n")
    scene.save(m("sub/h_nested.bmp"))

    # Decompression bombs: tiny files that claim huge pictures.
    os.makedirs(w("bombs"))
    open(w("bombs/png_100k.png"), "wb").write(png_claiming(100000, 100000))
    open(w("bombs/png_wide.png"), "wb").write(png_claiming(2**31 - 1, 1))
    open(w("bombs/jpeg_65k.jpg"), "wb").write(jpeg_claiming(f("baseline.jpg"), 65500, 65500))
    bmp = bytearray(open(f("scene.bmp"), "rb").read())
    struct.pack_into("<ii", bmp, 18, 65536, 65536)
    open(w("bombs/bmp_65k.bmp"), "wb").write(bytes(bmp))

    # Many pictures for the parallel runs: rings at different places.
    os.makedirs(w("many"))
    for i in range(12):
        ring_picture(w("many/ring%02d.png" % i), 200 + 17 * i, 180 + 9 * i)

    if not WINE:
        # Videos: lossless (frames equal the picture) and lossy.
        subprocess.run([FFMPEG, "-v", "error", "-y", "-loop", "1", "-i", f("rgb8.png"), "-frames:v", "5", "-r",
                        "10", "-c:v", "ffv1", "-pix_fmt", "bgr0", w("lossless.mkv")], check=True)
        subprocess.run([FFMPEG, "-v", "error", "-y", "-loop", "1", "-i", f("rgb8.png"), "-frames:v", "3", "-r",
                        "10", "-c:v", "mpeg4", "-q:v", "2", w("lossy.mp4")], check=True)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


HOUGH = ["--finder", "hough"]


class Formats(unittest.TestCase):
    LOSSLESS = ["scene.bmp", "rgb8.png", "rgba.png", "rgb16.png", "colour.ppm", "png_named.bmp"]
    LOSSY = ["baseline.jpg", "progressive.jpg", "jpeg_without_extension", "grey.jpg"]
    GREY = ["grey.pgm", "grey_palette.png", "grey_alpha.png", "grey16.png"]

    def detect(self, names, *options):
        result = run(*options, *names, cwd=os.path.join(WORK, "formats"))
        self.assertEqual(result.returncode, 0, result.stderr)
        records = lines(result)
        self.assertEqual([r["file"] for r in records], names)
        return records

    def test_every_format_gives_the_scene_ring(self):
        records = self.detect(self.LOSSLESS + self.LOSSY + self.GREY, *HOUGH)
        reference = records[0]["circles"]
        self.assertEqual(len(reference), 1)
        self.assertEqual((reference[0]["x"], reference[0]["y"]), (320.0, 240.0))
        self.assertTrue(105 <= reference[0]["r"] <= 115)
        for record in records:
            self.assertEqual((record["width"], record["height"]), (640, 480))
            self.assertEqual(len(record["circles"]), 1, record)
            circle = record["circles"][0]
            if record["file"] in self.LOSSLESS:
                self.assertEqual(circle, reference[0], record["file"])
            elif record["file"] in self.GREY:
                self.assertEqual(circle, records[len(self.LOSSLESS) + len(self.LOSSY)]["circles"][0], record["file"])
            else:
                for key in ("x", "y", "r"):
                    self.assertLessEqual(abs(circle[key] - reference[0][key]), JPEG_TOLERANCE, record["file"])
            self.assertEqual(set(circle), {"x", "y", "r", "score", "votes"})
            self.assertEqual(set(record["times_ms"]), {"read", "detect"})

    def test_the_finder_gives_the_same_circles_for_lossless_formats(self):
        for group in (self.LOSSLESS, self.GREY):
            records = self.detect(group, "--count", "5")
            for record in records:
                self.assertEqual(record["circles"], records[0]["circles"], record["file"])
        for record in self.detect(self.LOSSLESS + self.LOSSY, "--count", "5"):
            for circle in record["circles"]:
                self.assertEqual(set(circle), {"x", "y", "r", "score", "support"})
                self.assertTrue(0.0 <= circle["score"] <= 1.0)


class Folders(unittest.TestCase):
    def test_bad_files_get_error_lines_and_the_run_goes_on(self):
        result = run(*HOUGH, "mixed")
        self.assertEqual(result.returncode, 1)
        records = lines(result)
        names = [os.path.basename(r["file"]) for r in records]
        # Sorted, nested folders and other files left out.
        self.assertEqual(names, ["a_good.png", "b_truncated.png", "c_truncated.jpg", "d_text.jpg", "e_empty.png",
                                 "f_corrupt.png", "g_good.jpg"])
        by_name = dict(zip(names, records))
        for bad in names[1:6]:
            self.assertEqual(set(by_name[bad]), {"file", "error"}, bad)
        # The Windows Imaging Component does not tell a truncated file from a corrupt one.
        damaged = "corrupt" if WINE else "truncated"
        self.assertIn(damaged, by_name["b_truncated.png"]["error"])
        self.assertIn(damaged, by_name["c_truncated.jpg"]["error"])
        self.assertIn("not a supported image format", by_name["d_text.jpg"]["error"])
        self.assertIn("empty", by_name["e_empty.png"]["error"])
        for good in ("a_good.png", "g_good.jpg"):
            self.assertEqual(len(by_name[good]["circles"]), 1)

    def test_recursive_walks_sub_folders(self):
        result = run(*HOUGH, "--recursive", "mixed/")
        files = [r["file"] for r in lines(result)]
        self.assertEqual(files[-1], "mixed/sub/h_nested.bmp")
        self.assertEqual(len(files), 8)

    def test_exit_status_zero_when_everything_was_read(self):
        result = run(*HOUGH, "many")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(lines(result)), 12)

    def test_missing_path_is_an_error_line(self):
        result = run(*HOUGH, "formats/scene.bmp", "no/such/file.png")
        self.assertEqual(result.returncode, 1)
        records = lines(result)
        self.assertEqual(records[1], {"file": "no/such/file.png", "error": "no such file or folder"})


class Usage(unittest.TestCase):
    def test_usage_errors_exit_2_with_the_usage(self):
        cases = [
            [],
            ["--frobnicate", "x.png"],
            ["--count", "three", "x.png"],
            ["--count", "-1", "x.png"],
            ["--jobs", "0", "x.png"],
            ["--format", "xml", "x.png"],
            ["--low", "10", "x.png"],               # a hough setting with the finder
            ["--finder", "hough", "--polarity", "dark", "x.png"],
            ["--finder", "hough", "--min-radius", "50", "--max-radius", "20", "x.png"],
            ["--sensitivity", "2", "x.png"],
            ["--min-radius"],
        ]
        for args in cases:
            result = run(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, b"", args)
            self.assertIn(b"usage: houghcircles", result.stderr, args)

    def test_help_and_version(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"usage: houghcircles", result.stdout)
        result = run("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout.decode(), r"^houghcircles \d+\.\d+\.\d+\s*$")


class Bombs(unittest.TestCase):
    def test_huge_claims_are_refused_without_allocating(self):
        # Too little address space for any of the claimed pictures: an attempt to allocate one
        # would fail the run differently (wine needs its own address space, so only natively).
        limit = None if WINE or not ADDRESS_LIMIT else (lambda: resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30)))
        result = run(*HOUGH, "bombs", preexec_fn=limit, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        records = lines(result)
        self.assertEqual(len(records), 4)
        for record in records:
            self.assertIn("image too large", record.get("error", ""), record)


class Output(unittest.TestCase):
    def test_csv_has_a_header_and_a_row_per_circle(self):
        # Windows file names hold no quotes.
        special = os.path.join(WORK, "many", 'comma, name.png' if WINE else 'comma, "quote".png')
        shutil.copy(os.path.join(WORK, "many", "ring00.png"), special)
        try:
            result = run(*HOUGH, "--format", "csv", "--count", "2", "--min-radius", "100", "--max-radius", "120",
                         "many/ring00.png", special, "missing.png")
        finally:
            os.remove(special)
        self.assertEqual(result.returncode, 1)
        rows = list(csv.reader(io.StringIO(result.stdout.decode("utf-8"))))
        self.assertEqual(rows[0], ["file", "frame", "width", "height", "x", "y", "r", "score", "votes"])
        self.assertEqual(len(rows), 5)
        self.assertEqual(rows[3][0], special)
        self.assertEqual(rows[1][1:4], ["", "640", "480"])
        self.assertEqual(rows[1][4:], rows[3][4:])
        self.assertEqual(result.stderr.decode().strip(), "error: missing.png: no such file or folder")

    def test_file_names_are_valid_json_whatever_they_hold(self):
        # Windows programs see their arguments in the ANSI code page and forbid quotes, backslashes
        # and control characters in names: the Windows build is held to ASCII.
        name = "odd name's & more.png" if WINE else 'odd "name" \\ \u00e9\t.png'
        path = os.path.join(WORK, "many", name)
        shutil.copy(os.path.join(WORK, "many", "ring01.png"), path)
        try:
            records = lines(run(*HOUGH, os.path.join("many", name)))
        finally:
            os.remove(path)
        self.assertEqual(records[0]["file"], os.path.join("many", name))

    def test_parallel_runs_match_the_serial_run_byte_for_byte(self):
        def strip(output):
            return [line.split(b', "times_ms"')[0] for line in output.splitlines()]
        inputs = ["many", "mixed", "formats"] + ([] if WINE else ["lossless.mkv", "lossy.mp4", "many"])
        serial = run(*HOUGH, *inputs, "--jobs", "1")
        for jobs in ("4", "13"):
            parallel = run(*HOUGH, *inputs, "--jobs", jobs)
            self.assertEqual(parallel.stderr, b"")
            self.assertEqual(parallel.returncode, serial.returncode)
            self.assertEqual(strip(parallel.stdout), strip(serial.stdout))
        finder_serial = run("many", "formats", "--jobs", "1")
        finder_parallel = run("many", "formats", "--jobs", "4")
        self.assertEqual(strip(finder_parallel.stdout), strip(finder_serial.stdout))
        csv_serial = run(*HOUGH, "--format", "csv", "many", "mixed")
        csv_parallel = run(*HOUGH, "--format", "csv", "--jobs", "4", "many", "mixed")
        self.assertEqual(csv_parallel.stdout, csv_serial.stdout)
        self.assertEqual(csv_parallel.stderr, csv_serial.stderr)

    def test_overlay_draws_the_circles_in_red(self):
        out = os.path.join(WORK, "overlays")
        result = run(*HOUGH, "--overlay", out, "formats/scene.bmp", "formats/grey.pgm", "many/ring03.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["grey.png", "ring03.png", "scene.png"])
        for record, name in zip(lines(result), ["scene.png", "grey.png", "ring03.png"]):
            circle = record["circles"][0]
            image = Image.open(os.path.join(out, name)).convert("RGB")
            self.assertEqual(image.size, (640, 480))
            x, y = round(circle["x"]), round(circle["y"] - circle["r"])
            self.assertEqual(image.getpixel((x, y)), (255, 0, 0), name)
            self.assertIn("overlay", record["times_ms"])

    @native_only("the pipe would be wine's, not the program's")
    def test_a_closed_pipe_ends_the_run_quietly(self):
        command = [PROGRAM, *HOUGH, "many", "many", "many", "many"]
        process = subprocess.Popen(command, cwd=WORK, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.readline()
        process.stdout.close()
        _, err = process.communicate(timeout=60)
        self.assertEqual(err, b"")
        self.assertIn(process.returncode, (0, 1))


class Video(unittest.TestCase):
    def test_windows_builds_say_they_read_no_video(self):
        if not WINE:
            self.skipTest("this build reads video")
        path = os.path.join(WORK, "clip.mp4")
        with open(path, "wb") as clip:
            clip.write(b"\0\0\0\x18ftypisom" + bytes(64))
        result = run("clip.mp4")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(lines(result), [{"file": "clip.mp4", "error":
                                          "video files are not supported in this build (it has no FFmpeg)"}])

    @native_only("video needs FFmpeg, which the Windows builds do not have")
    def test_frames_are_numbered_and_each_has_its_circles(self):
        picture = lines(run(*HOUGH, "formats/rgb8.png"))[0]
        records = lines(run(*HOUGH, "lossless.mkv", "lossy.mp4"))
        self.assertEqual([(r["file"], r["frame"]) for r in records],
                         [("lossless.mkv", k) for k in range(5)] + [("lossy.mp4", k) for k in range(3)])
        for record in records:
            self.assertEqual((record["width"], record["height"]), (640, 480))
            circle = record["circles"][0]
            if record["file"] == "lossless.mkv":
                self.assertEqual(circle, picture["circles"][0])
            for key in ("x", "y", "r"):
                self.assertLessEqual(abs(circle[key] - picture["circles"][0][key]), JPEG_TOLERANCE)

    @native_only("video needs FFmpeg, which the Windows builds do not have")
    def test_a_truncated_video_is_an_error_or_fewer_frames(self):
        data = open(os.path.join(WORK, "lossless.mkv"), "rb").read()
        path = os.path.join(WORK, "truncated.mkv")
        open(path, "wb").write(data[:len(data) // 2])
        result = run(*HOUGH, "truncated.mkv")
        records = lines(result)
        self.assertTrue(records)
        frames = [r for r in records if "circles" in r]
        self.assertLess(len(frames), 5)
        self.assertEqual(result.returncode, 1 if any("error" in r for r in records) else 0)


class Progress(unittest.TestCase):
    def setUp(self):
        if WINE:
            self.skipTest("the terminal would be wine's console")

    def run_with_terminal(self, *args):
        leader, follower = pty.openpty()
        process = subprocess.Popen([PROGRAM, *HOUGH, *args], cwd=WORK, stdout=subprocess.PIPE, stderr=follower)
        os.close(follower)
        seen = b""
        while True:
            ready, _, _ = select.select([leader], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        os.close(leader)
        out, _ = process.communicate(timeout=60)
        return out, seen

    def test_a_terminal_gets_a_progress_bar(self):
        out, seen = self.run_with_terminal("many")
        self.assertIn(b"12/12", seen)
        self.assertIn(b"images/s", seen)
        self.assertEqual(len(out.splitlines()), 12)

    def test_quiet_or_no_terminal_means_no_bar(self):
        _, seen = self.run_with_terminal("--quiet", "many")
        self.assertEqual(seen, b"")
        result = run(*HOUGH, "many")
        self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    PROGRAM, SCENE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rest = sys.argv[3:]
    if "--wine" in rest:
        WINE = True
        rest.remove("--wine")
    if "--no-address-limit" in rest:
        ADDRESS_LIMIT = False
        rest.remove("--no-address-limit")
    unittest.main(argv=[sys.argv[0]] + rest)
