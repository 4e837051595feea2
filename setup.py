"""Builds the houghcircles extension with the project's CMake build, so that the package holds
exactly the code that `make build` makes, and puts the command-line program that
houghcircles.batch runs beside it (houghcircles/bin/houghcircles)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("JOBS") or str(min(os.cpu_count() or 2, 8))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTOOLKIT_BUILD_TESTS=OFF", "-DTOOLKIT_WERROR=OFF",
                        "-DPython_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "houghcircles_native",
                        "houghcircles"], check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = sorted((build / "python" / "houghcircles").glob("_native*" + Path(target).suffix))
        if not built:
            raise RuntimeError("CMake built no extension: are Python's development files and pybind11 installed?")
        shutil.copyfile(built[0], target)
        program = target.parent / "bin" / "houghcircles"
        program.parent.mkdir(exist_ok=True)
        shutil.copyfile(build / "cli" / "houghcircles", program)
        program.chmod(0o755)


setup(
    ext_modules=[Extension("houghcircles._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-pip"}},
)
