"""Circle detection over many files on a Dask cluster.

    python3 -m houghcircles.batch PATH... --out results.jsonl [--scheduler ADDRESS] [--workers N]
                                  [detector options of the houghcircles program]

Every input (a file, every image file of a folder, a video) is detected by the command-line program
houghcircles on a Dask worker, and the driver writes the program's JSON lines in input order: the
output is the program's own, line for line, as if it had been run on all the paths at once. A file
that fails gives the program's error line and the run goes on. Without --scheduler a local
cluster of N worker processes is started; with it, the driver connects to a running cluster
(started with `dask scheduler` and `dask worker`), whose workers must see the inputs under the
same paths and have the program (--program) installed.

A worker that dies mid-run has its inputs run again on another worker. The tasks write nothing
themselves: the driver receives one result per group of inputs and writes it once, so nothing is
lost or written twice.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

# Image names the program takes from a folder even when their contents do not say so (damaged
# files then get an error line), and the magic numbers it knows images by.
IMAGE_EXTENSIONS = (b".bmp", b".pgm", b".ppm", b".pnm", b".png", b".jpg", b".jpeg", b".jpe")
_PNG_MAGIC = b"\x89PNG\r\n\x1a\n"

# Detector options handed to the program as given, each with its value.
DETECTOR_OPTIONS = ["--finder", "--min-radius", "--max-radius", "--count", "--low", "--high", "--min-votes",
                    "--sensitivity", "--polarity"]

# A program exit status that means the command line itself was wrong: no input is to blame.
USAGE_ERROR = 2


class UsageError(Exception):
    """The program refused its command line; the message is its own."""


def _extension(name):
    dot = name.rfind(b".")
    return name[dot:].lower() if dot > 0 else b""


def _looks_like_image(path):
    try:
        with open(path, "rb") as f:
            head = f.read(8)
    except OSError:
        return False
    return (head.startswith(_PNG_MAGIC) or head.startswith(b"\xff\xd8\xff") or head.startswith(b"BM")
            or (len(head) >= 2 and head[0:1] == b"P" and b"1" <= head[1:2] <= b"7"))


def _join(folder, name):
    return folder + name if folder.endswith((b"/", b"\\")) else folder + b"/" + name


def _walk(folder, recursive, inputs):
    """The image files of a folder as the program lists them: names in byte order, links to
    folders not followed. A folder that cannot be read is kept as an input of its own, so that the
    program gives its error line."""
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        inputs.append(folder)
        return
    for name in names:
        path = _join(folder, name)
        if os.path.isdir(path):
            if recursive and not os.path.islink(path):
                _walk(path, recursive, inputs)
            continue
        if not os.path.isfile(path):
            continue
        if _extension(name) in IMAGE_EXTENSIONS or _looks_like_image(path):
            inputs.append(path)


def expand_paths(paths, recursive=False):
    """Every input of the paths, in the program's order, as bytes paths."""
    inputs = []
    for path in paths:
        path = os.fsencode(path)
        if os.path.isdir(path):
            _walk(path, recursive, inputs)
        else:
            inputs.append(path)  # a file, a video, or a missing path that gets its error line
    return inputs


def run_program(program, options, inputs, timeout=None, cwd=None):
    """Runs the program on a group of inputs; returns (its JSON lines as bytes, whether every input
    was read). This is the task that the workers run. cwd is the driver's folder, in which
    relative paths are meant; a worker that has no such folder runs in its own."""
    command = [program, "--format", "jsonl", "--quiet", *options, "--", *inputs]
    if cwd is not None and not os.path.isdir(cwd):
        cwd = None
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, cwd=cwd)
    except subprocess.TimeoutExpired:
        return b"".join(_error_line(path, "timed out after %g s" % timeout) for path in inputs), False
    except OSError as error:
        raise RuntimeError("cannot run %s: %s" % (os.fsdecode(program), error)) from None
    if done.returncode == USAGE_ERROR:
        # Its first line says what was wrong; the usage text follows.
        raise UsageError(done.stderr.decode("utf-8", "replace").strip().split("\n")[0])
    if done.returncode not in (0, 1):
        # The program died (a signal, say) before it wrote every line: each input of the group
        # gets an error line, none is written twice.
        reason = "the program ended with status %d" % done.returncode
        return b"".join(_error_line(path, reason) for path in inputs), False
    return done.stdout, done.returncode == 0


def _error_line(path, message):
    import json

    return ('{"file": %s, "error": %s}\n' % (json.dumps(os.fsdecode(path), ensure_ascii=False),
                                                json.dumps(message))).encode("utf-8", "surrogateescape")


def default_program():
    """The program beside this package in a build folder, else houghcircles on the PATH."""
    from_environment = os.environ.get("HOUGHCIRCLES_PROGRAM")
    if from_environment:
        return from_environment
    here = os.path.dirname(os.path.abspath(__file__))
    for candidate in (os.path.join(here, "bin", "houghcircles"),
                      os.path.join(here, os.pardir, os.pardir, "cli", "houghcircles")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    return shutil.which("houghcircles") or "houghcircles"


class _Progress:
    """A one-line progress bar on standard error, drawn only when it is a terminal."""

    def __init__(self, total, stream=sys.stderr):
        self.total = total
        self.stream = stream
        self.enabled = stream.isatty()
        self.start = time.monotonic()

    def update(self, done):
        if not self.enabled:
            return
        width = 30
        filled = width * done // self.total if self.total else width
        rate = done / max(time.monotonic() - self.start, 1e-9)
        self.stream.write("\r[%s%s] %d/%d inputs, %.1f/s" % ("#" * filled, "." * (width - filled), done,
                                                             self.total, rate))
        self.stream.flush()

    def close(self):
        if self.enabled:
            self.stream.write("\n")
            self.stream.flush()


def group_inputs(inputs, size):
    return [inputs[i:i + size] for i in range(0, len(inputs), size)]


def run(client, inputs, out, program, options=(), group_size=None, timeout=None, on_group=None):
    """Detects every input on the cluster of client and writes the JSON lines to the binary
    stream out, in input order, each group as soon as the groups before it are written. Returns
    True when every input was read. on_group(done, total) is called after each group is written."""
    from distributed import as_completed
    from distributed.scheduler import KilledWorker

    if not inputs:
        return True
    workers = max(1, len(client.scheduler_info().get("workers", {})))
    if group_size is None:
        # A few groups per worker at least, so that the work spreads and a lost worker costs
        # little; a program start per group of up to 16 inputs keeps the start-up cost small.
        group_size = max(1, min(16, len(inputs) // (4 * workers)))
    groups = group_inputs(inputs, group_size)
    # pure=False gives every group a key of its own, even two groups of the same paths. A group run
    # again after a lost worker keeps its key, so its result reaches the driver once.
    cwd = os.getcwd()
    futures = [client.submit(run_program, program, list(options), group, timeout, cwd, pure=False)
               for group in groups]
    order = {future.key: index for index, future in enumerate(futures)}
    results = {}
    next_index = 0
    all_read = True
    done = 0
    progress = _Progress(len(inputs))
    try:
        for future in as_completed(futures):
            index = order[future.key]
            try:
                results[index] = future.result()  # a usage error or a missing program ends the run
            except KilledWorker:
                # The scheduler gave up the group after it took down several workers in turn.
                reason = "every worker that ran this input died"
                results[index] = b"".join(_error_line(path, reason) for path in groups[index]), False
            future.release()
            while next_index in results:
                lines, read = results.pop(next_index)
                out.write(lines)
                out.flush()
                all_read = all_read and read
                done += len(groups[next_index])
                next_index += 1
                progress.update(done)
                if on_group is not None:
                    on_group(done, len(inputs))
    except BaseException:
        client.cancel(futures)
        raise
    finally:
        progress.close()
    return all_read


def _parser():
    parser = argparse.ArgumentParser(
        prog="python3 -m houghcircles.batch",
        description="Detect circles in every image of the paths (files, folders, videos) on a Dask "
                    "cluster, with the JSON lines of the houghcircles program in input order.")
    parser.add_argument("paths", nargs="+", metavar="PATH")
    parser.add_argument("--out", required=True, help="output file of JSON lines ('-' for standard output)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running cluster's scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: one per processor)")
    parser.add_argument("--program", default=None, help="the houghcircles program (default: %s)" % default_program())
    parser.add_argument("--recursive", action="store_true", help="walk folders recursively")
    parser.add_argument("--group-size", type=int, default=None, metavar="N",
                        help="inputs per task (default: up to 16, at least 4 tasks per worker)")
    parser.add_argument("--timeout", type=float, default=None, metavar="SECONDS",
                        help="give up a task's group after this long (default: no limit)")
    for option in DETECTOR_OPTIONS:
        parser.add_argument(option, dest="program_" + option[2:].replace("-", "_"), default=None,
                            metavar="VALUE", help="passed to the program")
    return parser


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    if args.group_size is not None and args.group_size < 1:
        parser.error("--group-size must be at least 1")
    if args.timeout is not None and not args.timeout > 0:
        parser.error("--timeout must be above 0")
    options = []
    for option in DETECTOR_OPTIONS:
        value = getattr(args, "program_" + option[2:].replace("-", "_"))
        if value is not None:
            options += [option, value]
    program = args.program or default_program()
    if os.sep in program:
        program = os.path.abspath(program)  # the workers may run in other folders
    inputs = expand_paths(args.paths, args.recursive)

    import logging

    from distributed import Client, LocalCluster

    out = sys.stdout.buffer if args.out == "-" else open(args.out, "wb")
    cluster = None
    try:
        if args.scheduler:
            client = Client(args.scheduler)
        else:
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                   dashboard_address=None, silence_logs=logging.ERROR)
            client = Client(cluster)
        try:
            all_read = run(client, inputs, out, program, options, args.group_size, args.timeout)
        finally:
            client.close()
    except UsageError as error:
        print("houghcircles.batch: the program refused the options: %s" % error, file=sys.stderr)
        return USAGE_ERROR
    except (OSError, RuntimeError) as error:
        print("houghcircles.batch: %s" % error, file=sys.stderr)
        return 1
    finally:
        if cluster is not None:
            cluster.close()
        if out is not sys.stdout.buffer:
            out.close()
    return 0 if all_read else 1


if __name__ == "__main__":
    sys.exit(main())
