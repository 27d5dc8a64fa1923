"""The one field pyproject.toml leaves to code: the version, which is the
project's, read from the top CMakeLists.txt of the source tree (by
talvane/_version.py, which the installed module reads it with too)."""

import os
import runpy

from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
version = runpy.run_path(os.path.join(here, "talvane", "_version.py"))["source_version"](root)
if version is None:
    raise SystemExit("talvane: no project(talvane VERSION ...) line in " + os.path.join(root, "CMakeLists.txt") +
                     "; install the module from python/ inside Talvane's source tree")
setup(version=version)
