#!/usr/bin/python3
"""Benchmarks of the houghcircles Python package.

1. Binding overhead: each detector called from Python on a 640 x 480 image against the same work
   timed inside C++ on the same buffer (the module's _time_* helpers), call by call in
   alternation; the overhead is the median Python call over the median C++ call.
2. Batch throughput: houghcircles.batch on a local Dask cluster of 1, 2 and 4 worker processes,
   images per second over a folder of 640 x 480 images, the cluster's start-up not counted.

    bench/python_bench.py --build build-bench [--json FILE] [--images N]
"""

import argparse
import json
import logging
import os
import pathlib
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def binding_overhead(houghcircles, image, pairs=300):
    """Single calls in alternation, Python then C++, so that both see the same machine load; the
    medians of each compare."""
    import statistics

    results = {}
    calls = {
        "hough_circles": (lambda: houghcircles.hough_circles(image),
                          lambda: houghcircles._native._time_hough(image, 1)),
        "find_circles": (lambda: houghcircles.find_circles(image),
                         lambda: houghcircles._native._time_finder(image, 1)),
    }
    for name, (python_call, cpp_time) in calls.items():
        for _ in range(5):  # the angle tables, page faults, caches
            python_call()
            cpp_time()
        python_times, cpp_times = [], []
        for _ in range(pairs):
            start = time.perf_counter()
            python_call()
            python_times.append(time.perf_counter() - start)
            cpp_times.append(cpp_time())
        python_median = statistics.median(python_times)
        cpp_median = statistics.median(cpp_times)
        results[name] = {
            "python_ms": python_median * 1e3,
            "cpp_ms": cpp_median * 1e3,
            "overhead_us": (python_median - cpp_median) * 1e6,
            "overhead_percent": (python_median / cpp_median - 1.0) * 100.0,
        }
    return results


def make_images(folder, count, houghcircles):
    """Variants of the demo scene: shifted, with noise, as BMP files the program reads fast."""
    import numpy as np

    scene = houghcircles.read_image(ROOT / "data" / "geometric_scene.bmp")
    rng = np.random.default_rng(1)
    paths = []
    for k in range(count):
        image = np.roll(scene, (k * 7) % 40 - 20, axis=1)
        noise = rng.integers(-6, 7, size=image.shape)
        image = np.clip(image.astype(np.int16) + noise, 0, 255).astype(np.uint8)
        path = folder / ("scene%03d.ppm" % k)
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (image.shape[1], image.shape[0]))
            f.write(image.tobytes())
        paths.append(path)
    return paths


def batch_throughput(batch, program, folder, worker_counts, detectors):
    from distributed import Client, LocalCluster

    inputs = batch.expand_paths([str(folder)])
    results = {}
    for name, options in detectors.items():
        results[name] = {}
        for workers in worker_counts:
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                              silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
                client.wait_for_workers(workers)
                # One small run first, so that every worker has imported what the tasks need.
                batch.run(client, inputs[:workers], open(os.devnull, "wb"), program, options, group_size=1)
                with open(os.devnull, "wb") as out:
                    start = time.perf_counter()
                    batch.run(client, inputs, out, program, options)
                    seconds = time.perf_counter() - start
            results[name][str(workers)] = {"seconds": seconds, "images_per_second": len(inputs) / seconds}
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--json", default=None)
    parser.add_argument("--images", type=int, default=160)
    parser.add_argument("--workers", default="1,2,4")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import houghcircles
    from houghcircles import batch

    image = houghcircles.read_image(ROOT / "data" / "geometric_scene.bmp")
    assert image.shape == (480, 640, 3)
    overhead = {"rgb": binding_overhead(houghcircles, image),
                "grey": binding_overhead(houghcircles, image[:, :, 1].copy())}
    print("Binding overhead on a 640 x 480 image (medians of 300 alternating calls):")
    for kind, rows in overhead.items():
        for name, row in rows.items():
            # Below 10 us of work a ratio says nothing about the binding.
            ratio = "%+7.2f %%" % row["overhead_percent"] if row["cpp_ms"] >= 0.01 else "(no ratio: no work)"
            print("  %-14s %-4s python %8.3f ms   C++ %8.3f ms   overhead %+7.1f us  %s" %
                  (name, kind, row["python_ms"], row["cpp_ms"], row["overhead_us"], ratio))

    program = str(build / "cli" / "houghcircles")
    worker_counts = [int(w) for w in args.workers.split(",")]
    detectors = {"finder": [], "hough": ["--finder", "hough"]}
    with tempfile.TemporaryDirectory() as temp:
        make_images(pathlib.Path(temp), args.images, houghcircles)
        throughput = batch_throughput(batch, program, temp, worker_counts, detectors)
    print("Batch on a local Dask cluster, %d images of 640 x 480 (%d processors):" % (args.images, os.cpu_count()))
    for name, rows in throughput.items():
        base = rows[str(worker_counts[0])]["images_per_second"]
        for workers, row in rows.items():
            print("  %-7s %2s workers  %8.1f images/s   x%.2f" %
                  (name, workers, row["images_per_second"], row["images_per_second"] / base))

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"binding_overhead": overhead, "batch": throughput, "images": args.images,
                       "processors": os.cpu_count()}, f, indent=2)


if __name__ == "__main__":
    main()
