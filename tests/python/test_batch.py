"""houghcircles.batch against the command-line program it runs."""

import io
import json
import os
import signal
import subprocess
import sys
import time

import pytest

from conftest import BUILD, scene, write_pnm
from houghcircles import batch

# Dask's event loop warns of a deprecation in Debian's tornado, which is not ours to mend.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")

HOUGH = ["--finder", "hough", "--min-radius", "15", "--max-radius", "45", "--count", "3"]


def environment():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(BUILD / "python"), env.get("PYTHONPATH", "")])
    return env


def records(lines):
    """The JSON lines without their timings, which differ from run to run."""
    result = []
    for line in lines.splitlines():
        record = json.loads(line)
        record.pop("times_ms", None)
        result.append(record)
    return result


def program_output(cli, options, paths, cwd=None):
    done = subprocess.run([str(cli.resolve()), "--quiet", *options, "--", *map(os.fsencode, paths)],
                          capture_output=True, cwd=cwd)
    assert done.returncode in (0, 1), done.stderr
    return done.stdout


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    """40 inputs in a folder: 39 images (PGM, PPM, PNG, BMP) and one damaged PNG, beside a file
    that is no image."""
    from PIL import Image

    folder = tmp_path_factory.mktemp("images")
    for k in range(39):
        image = scene(160, 120, seed=k, rgb=k % 3 == 1)
        name = folder / ("img%02d" % k)
        if k % 4 == 0:
            Image.fromarray(image).save(str(name) + ".png")
        elif k % 4 == 1:
            Image.fromarray(image).save(str(name) + ".bmp")
        else:
            write_pnm(str(name) + (".ppm" if image.ndim == 3 else ".pgm"), image)
    (folder / "img39.png").write_bytes(b"\x89PNG\r\n\x1a\n truncated")
    (folder / "notes.txt").write_text("not an image")
    return folder


def run_batch(args, **kwargs):
    return subprocess.run([sys.executable, "-m", "houghcircles.batch", *map(str, args)], env=environment(),
                          capture_output=True, timeout=240, **kwargs)


def test_folder_listing_follows_the_program(tmp_path, cli):
    from PIL import Image

    (tmp_path / "sub" / "deeper").mkdir(parents=True)
    write_pnm(tmp_path / "b.pgm", scene(40, 30))
    write_pnm(tmp_path / "sub" / "deeper" / "c.ppm", scene(40, 30, rgb=True))
    Image.fromarray(scene(40, 30)).save(tmp_path / "sub" / "A.PNG")
    write_pnm(tmp_path / "no_extension", scene(40, 30))  # known by its contents
    (tmp_path / "damaged.jpg").write_bytes(b"not a jpeg")  # known by its name
    (tmp_path / "readme.md").write_text("skipped")
    os.symlink(tmp_path / "sub", tmp_path / "link_to_sub")  # not followed
    for recursive in (False, True):
        options = ["--recursive"] if recursive else []
        expected = [r["file"] for r in records(program_output(cli, options, [tmp_path, tmp_path / "missing"]))]
        listed = batch.expand_paths([str(tmp_path), str(tmp_path / "missing")], recursive)
        assert [os.fsdecode(p) for p in listed] == expected
        assert len(expected) == (6 if recursive else 4)


def test_program_runs_are_the_task(tmp_path, cli, images):
    paths = [os.fsencode(images / "img00.png"), os.fsencode(images / "img39.png")]
    lines, all_read = batch.run_program(str(cli), HOUGH, paths)
    assert not all_read
    assert records(lines) == records(program_output(cli, HOUGH, paths))
    with pytest.raises(batch.UsageError, match="--low"):
        batch.run_program(str(cli), ["--low", "many"], paths)
    # A program that dies leaves an error line for each input of its group.
    dying = tmp_path / "dying"
    dying.write_text("#!/bin/sh\nkill -9 $$\n")
    dying.chmod(0o755)
    lines, all_read = batch.run_program(str(dying), [], paths)
    assert not all_read
    assert [r["file"] for r in records(lines)] == [os.fsdecode(p) for p in paths]
    assert all("error" in r for r in records(lines))


def test_progress_bar_only_on_a_terminal():
    class Stream(io.StringIO):
        def __init__(self, tty):
            super().__init__()
            self.tty = tty

        def isatty(self):
            return self.tty

    for tty in (False, True):
        stream = Stream(tty)
        progress = batch._Progress(40, stream)
        progress.update(20)
        progress.close()
        assert ("20/40" in stream.getvalue()) == tty
        assert (stream.getvalue() == "") == (not tty)


def small_video(path):
    """A few frames of a moving disc, where ffmpeg is there to encode them."""
    import shutil

    if shutil.which("ffmpeg") is None:
        return []
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                    "color=c=gray:s=160x120:d=0.2:r=25,drawbox=x=50+t*100:y=40:w=40:h=40:c=white:t=fill",
                    "-pix_fmt", "yuv420p", "-y", str(path)], check=True)
    return [path]


def test_local_cluster_batch_equals_the_program(tmp_path, cli, images):
    # Paths relative to the driver's folder, as a user in a shell gives them.
    out = tmp_path / "results.jsonl"
    video = [path.name for path in small_video(tmp_path / "clip.mp4")]
    paths = [os.path.relpath(images, tmp_path), "missing.png", *video]
    done = run_batch([*paths, "--out", out, "--workers", "2", "--program", cli.resolve(), *HOUGH], cwd=tmp_path)
    assert done.stderr.decode().strip() == ""  # no progress bar off a terminal
    assert done.returncode == 1  # the damaged and the missing file
    expected = records(program_output(cli, HOUGH, paths, cwd=tmp_path))
    assert expected[0]["file"].startswith("../")
    frames = [r for r in expected if "frame" in r]
    assert len(frames) == (5 if video else 0)
    expected_images = [r for r in expected if "frame" not in r]
    assert len(expected_images) == 41
    assert sum("error" in r for r in expected_images) == 2
    assert sum(len(r.get("circles", [])) for r in expected_images) > 39
    assert records(out.read_bytes()) == expected


def test_killed_worker_loses_no_input(tmp_path, cli, images):
    from distributed import Client, LocalCluster
    import logging

    # Slower inputs, so that the kill lands while the run is well under way.
    slow = tmp_path / "slow_houghcircles"
    slow.write_text("#!/bin/sh\nsleep 0.1\nexec '%s' \"$@\"\n" % cli)
    slow.chmod(0o755)
    out = tmp_path / "results.jsonl"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        pids = client.run(os.getpid)
        driver = subprocess.Popen(
            [sys.executable, "-m", "houghcircles.batch", str(images), "--out", str(out), "--scheduler",
             cluster.scheduler_address, "--program", str(slow), "--group-size", "1"],
            env=environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 120
            busy = {}
            while not busy and time.monotonic() < deadline:
                assert driver.poll() is None, driver.stderr.read()
                time.sleep(0.02)
                if out.exists() and len(out.read_bytes().splitlines()) >= 12:
                    busy = {address: keys for address, keys in client.processing().items() if keys}
            assert busy, "the run never got under way"
            victim = max(busy, key=lambda address: len(busy[address]))
            os.kill(pids[victim], signal.SIGKILL)
            written_at_kill = len(out.read_bytes().splitlines())
            _, stderr = driver.communicate(timeout=180)
        finally:
            if driver.poll() is None:
                driver.kill()
        assert written_at_kill < 30
        assert len(busy[victim]) >= 1  # the lost worker held inputs that had to run again
        assert victim not in client.scheduler_info()["workers"]
    assert driver.returncode == 1, stderr  # the damaged file
    assert records(out.read_bytes()) == records(program_output(cli, [], [images]))
