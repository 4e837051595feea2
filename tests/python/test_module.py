"""The houghcircles module on synthetic arrays, against the toolkit's own steps."""

import concurrent.futures
import math
import os
import pathlib

import numpy as np
import pytest

import houghcircles
from conftest import scene, write_pnm


def vertical_step(width, height, column):
    image = np.zeros((height, width), np.uint8)
    image[:, column:] = 255
    return image


# Canny on the grey image as it is (smooth=False), with the toolkit's own exact values: a step from
# 0 to 255 at column k lists both plateau columns halfway between them with direction (1, 0); the
# profile 0 0 0 0 10 60 160 200 210 ... puts its one column at the parabola's vertex 5 + 0.4.
@pytest.mark.parametrize(
    "image, low, high, xs",
    [
        (vertical_step(10, 8, 5), 50, 200, [4.5, 4.5]),
        (vertical_step(10, 8, 2), 50, 200, [1.5]),  # column 1 is too near the border to be listed
        (np.tile(np.array([0, 0, 0, 0, 10, 60, 160, 200, 210, 210, 210, 210, 210], np.uint8), (7, 1)), 100, 200,
         [np.float32(5.0 + (-80 * 0.5 / -100))]),
    ],
)
def test_canny_points_exact(image, low, high, xs):
    points, directions = houghcircles.canny_points(image, low, high, smooth=False)
    rows = range(2, image.shape[0] - 2)
    expected = np.array([(x, y) for y in rows for x in xs], np.float32)
    assert points.dtype == np.float32 and directions.dtype == np.float32
    assert points.shape == directions.shape == (len(expected), 2)
    np.testing.assert_array_equal(points, expected)
    np.testing.assert_array_equal(directions, np.tile(np.float32([1, 0]), (len(expected), 1)))


def test_uniform_and_empty_results():
    flat = np.full((60, 80), 90, np.uint8)
    points, directions = houghcircles.canny_points(flat)
    assert points.shape == directions.shape == (0, 2)
    assert len(houghcircles.hough_circles(flat, min_radius=5, max_radius=10)) == 0
    assert len(houghcircles.find_circles(flat)) == 0
    assert len(houghcircles.hough_circles(scene(), min_radius=20, max_radius=45, count=0)) == 0
    # With no minimum vote count, the first cell in index order wins on an empty accumulator.
    first = houghcircles.hough_circles(flat, min_radius=5, max_radius=10, min_votes=0)
    assert first.tolist() == [(-10.0, -10.0, 5.0, 0)]


def test_result_types():
    circles = houghcircles.hough_circles(scene(), min_radius=20, max_radius=45, count=4)
    assert circles.dtype.names == ("x", "y", "r", "votes")
    assert [circles.dtype[n] for n in circles.dtype.names] == [np.float32] * 3 + [np.int32]
    found = houghcircles.find_circles(scene())
    assert found.dtype.names == ("x", "y", "r", "score", "support")
    assert [found.dtype[n] for n in found.dtype.names] == [np.float32] * 4 + [np.int32]


def floats(values):
    return [np.float32(v) for v in values]


HOUGH_SETTINGS = [
    dict(min_radius=20, max_radius=45, count=4),
    dict(low=20, high=90, min_radius=30, max_radius=35, count=10, min_votes=3),
    dict(min_radius=40, max_radius=40, count=2),
]


@pytest.mark.parametrize("rgb", [False, True], ids=["grey", "rgb"])
def test_hough_equals_the_toolkit(tmp_path, reference, rgb):
    image = scene(rgb=rgb)
    path = write_pnm(tmp_path / ("scene.ppm" if rgb else "scene.pgm"), image)
    for settings in HOUGH_SETTINGS:
        s = dict(low=50, high=200, min_votes=1) | settings
        expected = [(*floats(line[:3]), int(line[3])) for line in
                    reference(path, "hough", s["low"], s["high"], s["min_radius"], s["max_radius"], s["count"],
                              s["min_votes"])]
        got = houghcircles.hough_circles(image, **settings)
        assert got.tolist() == expected, settings
        assert len(expected) > 0


@pytest.mark.parametrize("rgb", [False, True], ids=["grey", "rgb"])
def test_canny_points_equal_the_toolkit(tmp_path, reference, rgb):
    image = scene(rgb=rgb)
    # Flat patches give edge pixels whose central differences are both zero: NaN directions.
    image[100:104, 300:306] = 255
    path = write_pnm(tmp_path / ("scene.ppm" if rgb else "scene.pgm"), image)
    for smooth in (False, True):
        lines = reference(path, "canny", 40, 120, int(smooth))
        expected = np.array([floats(line) for line in lines], np.float32)
        points, directions = houghcircles.canny_points(image, 40, 120, smooth=smooth)
        assert len(points) > 100
        np.testing.assert_array_equal(points, expected[:, :2])
        np.testing.assert_array_equal(directions, expected[:, 2:])  # NaN equals NaN here


@pytest.mark.parametrize("rgb", [False, True], ids=["grey", "rgb"])
def test_find_circles_equals_the_toolkit(tmp_path, reference, rgb):
    image = scene(rgb=rgb)
    path = write_pnm(tmp_path / ("scene.ppm" if rgb else "scene.pgm"), image)
    expected = [(*floats(line[:4]), int(line[4])) for line in reference(path, "finder")]
    assert houghcircles.find_circles(image).tolist() == expected


def test_contiguous_input_is_read_in_place_and_others_copied_once():
    image = scene(rgb=True)
    assert houghcircles._native._pixel_address(image) == image.ctypes.data
    grey = scene()
    assert houghcircles._native._pixel_address(grey) == grey.ctypes.data
    expected = houghcircles.hough_circles(grey, min_radius=20, max_radius=45, count=4)
    views = [
        np.asfortranarray(grey),
        np.zeros((grey.shape[0], grey.shape[1] * 2), np.uint8)[:, ::2],
        np.ascontiguousarray(grey[::-1])[::-1],
    ]
    views[1][...] = grey
    for view in views:
        assert not view.flags.c_contiguous
        assert houghcircles._native._pixel_address(view) != view.ctypes.data
        assert houghcircles.hough_circles(view, min_radius=20, max_radius=45, count=4).tolist() == expected.tolist()
    read_only = grey.copy()
    read_only.flags.writeable = False
    assert houghcircles.hough_circles(read_only, min_radius=20, max_radius=45, count=4).tolist() == expected.tolist()


GREY = np.zeros((20, 30), np.uint8)
# Far above the pixel cap, yet a zero-stride view of one row: refused before any copy is made.
HUGE = np.broadcast_to(np.zeros((1, 1 << 14), np.uint8), ((1 << 14) + 1, 1 << 14))
# Over the circle finder's cap of 2^23 pixels, within the toolkit's.
LARGE = np.broadcast_to(np.zeros((1, 1 << 12), np.uint8), ((1 << 11) + 1, 1 << 12))

BAD_CALLS = [
    # (function, image, keyword arguments, exception, part of the message)
    ("hough_circles", GREY.astype(np.float32), {}, TypeError, "dtype uint8"),
    ("hough_circles", GREY.astype(np.int8), {}, TypeError, "dtype uint8"),
    ("find_circles", GREY.astype(bool), {}, TypeError, "dtype uint8"),
    ("canny_points", GREY.tolist(), {}, TypeError, "numpy.ndarray"),
    ("find_circles", np.zeros(30, np.uint8), {}, ValueError, "2-D"),
    ("find_circles", np.zeros((20, 30, 4), np.uint8), {}, ValueError, "(H, W, 3)"),
    ("hough_circles", np.zeros((2, 20, 30, 3), np.uint8), {}, ValueError, "shape"),
    ("hough_circles", np.zeros((0, 30), np.uint8), {}, ValueError, "empty"),
    ("find_circles", np.zeros((20, 0, 3), np.uint8), {}, ValueError, "empty"),
    ("hough_circles", HUGE, {}, ValueError, "cap"),
    ("find_circles", HUGE, {}, ValueError, "cap"),
    ("canny_points", HUGE, {}, ValueError, "cap"),
    ("find_circles", LARGE, {}, ValueError, "circle finder's cap"),
    ("hough_circles", GREY, dict(low=-1), ValueError, "low"),
    ("hough_circles", GREY, dict(high=1.5), TypeError, "high must be an integer"),
    ("hough_circles", GREY, dict(min_radius=-3), ValueError, "min_radius"),
    ("hough_circles", GREY, dict(min_radius=20, max_radius=10), ValueError, "may not be greater"),
    ("hough_circles", GREY, dict(count=-1), ValueError, "count"),
    ("hough_circles", GREY, dict(count=1 << 40), ValueError, "count"),
    ("hough_circles", GREY, dict(min_votes=1 << 70), ValueError, "min_votes"),
    ("hough_circles", GREY, dict(min_radius=0, max_radius=2**31 - 1), ValueError, "too large"),
    ("hough_circles", GREY, dict(count="3"), TypeError, "count must be an integer"),
    ("canny_points", GREY, dict(low=None), TypeError, "low must be an integer"),
    ("find_circles", GREY, dict(min_radius=-1.0), ValueError, "min_radius"),
    ("find_circles", GREY, dict(max_radius=math.nan), ValueError, "max_radius"),
    ("find_circles", GREY, dict(min_radius=30, max_radius=20), ValueError, "greater than max_radius"),
    ("find_circles", GREY, dict(max_count=0), ValueError, "max_count"),
    ("find_circles", GREY, dict(sensitivity=1.5), ValueError, "sensitivity"),
    ("find_circles", GREY, dict(sensitivity="high"), TypeError, "sensitivity must be a number"),
    ("find_circles", GREY, dict(polarity="round"), ValueError, "polarity"),
    ("find_circles", GREY, dict(polarity=1), TypeError, "polarity"),
]


@pytest.mark.parametrize("name, image, kwargs, error, text", BAD_CALLS)
def test_bad_calls_raise_clear_errors(capfd, name, image, kwargs, error, text):
    with pytest.raises(error, match=None) as raised:
        getattr(houghcircles, name)(image, **kwargs)
    assert text in str(raised.value)
    assert capfd.readouterr().out == ""  # the toolkit never had to print its own error line


def test_good_option_types_are_accepted():
    image = scene()
    expected = houghcircles.hough_circles(image, min_radius=20, max_radius=45, count=2).tolist()
    got = houghcircles.hough_circles(image, min_radius=np.int64(20), max_radius=np.uint16(45), count=np.int8(2))
    assert got.tolist() == expected
    assert houghcircles.find_circles(image, min_radius=np.float32(10), max_radius=60, max_count=3,
                                     sensitivity=np.float64(0.5), polarity="dark").dtype.names[0] == "x"


def test_read_image(tmp_path):
    grey = scene()
    rgb = scene(rgb=True)
    np.testing.assert_array_equal(houghcircles.read_image(write_pnm(tmp_path / "a.pgm", grey)), grey)
    np.testing.assert_array_equal(houghcircles.read_image(str(write_pnm(tmp_path / "b.ppm", rgb))), rgb)
    from PIL import Image
    Image.fromarray(rgb).save(tmp_path / "c.bmp")
    read = houghcircles.read_image(os.fsencode(tmp_path / "c.bmp"))
    assert read.dtype == np.uint8 and read.flags.c_contiguous
    np.testing.assert_array_equal(read, rgb)
    # What the readers give, the detectors take as it is.
    assert houghcircles.hough_circles(read, min_radius=20, max_radius=45, count=3).tolist() == \
        houghcircles.hough_circles(rgb, min_radius=20, max_radius=45, count=3).tolist()


def test_read_image_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        houghcircles.read_image(tmp_path / "missing.bmp")
    (tmp_path / "junk.bmp").write_bytes(b"BM not really")
    with pytest.raises(OSError, match="junk.bmp"):
        houghcircles.read_image(tmp_path / "junk.bmp")
    with pytest.raises(OSError):
        houghcircles.read_image(tmp_path)
    with pytest.raises(ValueError):
        houghcircles.read_image("a\0b.bmp")
    with pytest.raises(TypeError):
        houghcircles.read_image(3.5)


def test_eight_threads_give_the_single_thread_results():
    images = [scene(seed=s, rgb=s % 2 == 1) for s in range(8)]
    single = [houghcircles.find_circles(image).tolist() for image in images]
    single_hough = [houghcircles.hough_circles(image, min_radius=20, max_radius=45, count=4).tolist()
                    for image in images]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            found = list(pool.map(lambda image: houghcircles.find_circles(image).tolist(), images))
            hough = list(pool.map(
                lambda image: houghcircles.hough_circles(image, min_radius=20, max_radius=45, count=4).tolist(),
                images))
            assert found == single
            assert hough == single_hough


def test_docstrings_and_stubs():
    for name in houghcircles.__all__:
        assert len(getattr(houghcircles, name).__doc__) > 200, name
    package = pathlib.Path(houghcircles.__file__).parent
    for stub in ("__init__.pyi", "_native.pyi", "py.typed"):
        assert (package / stub).is_file()


def test_read_image_png_and_jpeg(tmp_path):
    from PIL import Image

    rgb = scene(rgb=True)
    Image.fromarray(rgb).save(tmp_path / "a.png")
    Image.fromarray(scene()).save(tmp_path / "g.png")
    Image.fromarray(rgb).save(tmp_path / "a.jpg", quality=95)
    np.testing.assert_array_equal(houghcircles.read_image(tmp_path / "a.png"), rgb)
    np.testing.assert_array_equal(houghcircles.read_image(tmp_path / "g.png"), scene())
    jpeg = houghcircles.read_image(tmp_path / "a.jpg")
    assert jpeg.shape == rgb.shape
    assert np.abs(jpeg.astype(int) - np.asarray(Image.open(tmp_path / "a.jpg")).astype(int)).max() <= 2
    (tmp_path / "cut.png").write_bytes((tmp_path / "a.png").read_bytes()[:200])
    with pytest.raises(OSError, match="cut.png"):
        houghcircles.read_image(tmp_path / "cut.png")


def fixed(value, decimals):
    """A number as the command-line program writes it: fixed decimals, no negative zero."""
    text = "%.*f" % (decimals, float(value))
    return text[1:] if text.startswith("-") and set(text[1:]) <= set("0.") else text


def program_circles(cli, options, path):
    import json
    import subprocess

    done = subprocess.run([str(cli), "--quiet", *options, str(path)], capture_output=True, check=True)
    (line,) = done.stdout.decode().splitlines()
    return json.loads(line, parse_float=str)["circles"]


@pytest.mark.parametrize("rgb", [False, True], ids=["grey", "rgb"])
def test_both_detectors_equal_the_program(tmp_path, cli, rgb):
    path = write_pnm(tmp_path / ("scene.ppm" if rgb else "scene.pgm"), scene(rgb=rgb))
    image = houghcircles.read_image(path)
    hough = houghcircles.hough_circles(image, min_radius=20, max_radius=45, count=4)
    assert len(hough) == 4
    expected = program_circles(cli, ["--finder", "hough", "--min-radius", "20", "--max-radius", "45", "--count", "4"],
                               path)
    assert [(c["x"], c["y"], c["r"], c["votes"]) for c in expected] == \
        [(fixed(c["x"], 3), fixed(c["y"], 3), fixed(c["r"], 3), int(c["votes"])) for c in hough]
    found = houghcircles.find_circles(image, max_radius=60, sensitivity=0.6)
    expected = program_circles(cli, ["--max-radius", "60", "--sensitivity", "0.6"], path)
    assert [(c["x"], c["y"], c["r"], c["score"], c["support"]) for c in expected] == \
        [(fixed(c["x"], 3), fixed(c["y"], 3), fixed(c["r"], 3), fixed(c["score"], 4), int(c["support"]))
         for c in found]
