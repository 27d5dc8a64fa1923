"""The module's version, which is the project's: written once, as
``project(talvane VERSION ...)`` in the top CMakeLists.txt of the source tree.

An installed module (pip, ``cmake --install``, the Debian package) reads it
from the metadata installed beside it, which were made from that line; one
used in place in the source tree (``PYTHONPATH=python``) reads the line
itself. setup.py reads it here too, so the two cannot differ.
"""

import os
import re

_PROJECT_LINE = re.compile(r"^\s*project\(\s*talvane\s+VERSION\s+([0-9][0-9A-Za-z.+-]*)", re.MULTILINE)


def source_version(source_root):
    """The version that source_root/CMakeLists.txt gives, or None."""
    try:
        with open(os.path.join(source_root, "CMakeLists.txt"), encoding="utf-8") as f:
            match = _PROJECT_LINE.search(f.read())
    except OSError:
        return None
    return match.group(1) if match else None


def _installed_version(site):
    """The version of the talvane metadata in the folder `site`, or None."""
    try:
        from importlib import metadata
    except ImportError:  # Python before 3.8
        return None
    for dist in metadata.distributions(name="talvane", path=[site]):
        return dist.version
    return None


def _version():
    site = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    # Unknown only for a copy of the package taken out of both places.
    return _installed_version(site) or source_version(os.path.dirname(site)) or "0+unknown"


__version__ = _version()
