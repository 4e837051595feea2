"""Shared fixtures: the build folder's programs and small synthetic images."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("HOUGHCIRCLES_BUILD_DIR", ROOT / "build")).resolve()

# Run straight from a checkout (python3 -m pytest tests/python), the package comes from the build.
if str(BUILD / "python") not in sys.path:
    sys.path.insert(0, str(BUILD / "python"))


def cli_program():
    """The command-line program of the build, or None where it is not built."""
    path = BUILD / "cli" / "houghcircles"
    return path if path.is_file() and os.access(path, os.X_OK) else None


@pytest.fixture
def cli():
    path = cli_program()
    if path is None:
        pytest.skip("the command-line program is not built (build/cli/houghcircles)")
    return path


@pytest.fixture
def reference():
    """Runs the toolkit's steps on a file through tests/python/ReferenceDetect.cpp: one tuple of
    strings per output line."""
    path = pathlib.Path(os.environ.get("HOUGHCIRCLES_REFERENCE", BUILD / "tests" / "python" / "reference_detect"))
    if not path.is_file():
        pytest.skip("reference_detect is not built")

    def run(image_file, *args):
        out = subprocess.run([str(path), str(image_file), *map(str, args)], check=True, capture_output=True,
                             text=True).stdout
        return [tuple(line.split()) for line in out.splitlines()]

    return run


def write_pnm(path, image):
    """A binary PGM (grey) or PPM (RGB) file of the array."""
    image = np.ascontiguousarray(image, dtype=np.uint8)
    magic = b"P5" if image.ndim == 2 else b"P6"
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (magic, image.shape[1], image.shape[0]))
        f.write(image.tobytes())
    return path


def scene(width=320, height=240, seed=3, rgb=False):
    """Discs bright and dark, of radius 20 to 45, on a noisy background."""
    rng = np.random.default_rng(seed)
    image = rng.integers(100, 130, size=(height, width)).astype(np.int32)
    yy, xx = np.mgrid[:height, :width]
    for cx, cy, r, v in [(80, 90, 40, 230), (210, 120, 33, 20), (270, 60, 22, 180), (150, 190, 28, 60)]:
        image[(xx - cx) ** 2 + (yy - cy) ** 2 < r * r] = v
    if rgb:
        image = np.dstack([image, (image * 3) // 4, 255 - image])
    return np.clip(image, 0, 255).astype(np.uint8)
