"""Talvane from Python: load an application library with its names file,
start and stop it, force and trace its variables by name, read its log and
cycle statistics, answer its Python requests, or drive its cycles by hand on
a virtual clock for unit tests.

    import talvane

    lib = talvane.Library()              # $TALVANE_LIBRARY, or the build tree's
    with lib.start(force={"RING_REQUEST": True}, trace=["BELL_OUT"]) as plc:
        for sample in plc.traces():
            print(sample.tick, sample["BELL_OUT"])
            break

    with lib.step_mode() as sim:        # no cycle thread, no real timer
        sim.force("RING_REQUEST", True)
        sim.step(55)
        assert sim["BELL_OUT"]
"""

from ._abi import TalvaneError
from .log import LogRecord
from .runtime import (
    ENV_LIBRARY,
    CycleStats,
    Library,
    Runtime,
    Sample,
    TimeStats,
    default_library_path,
    python_evaluator,
)
from .stepper import Stepper
from .names import NamesError, Variable, find, load_names, names_file_for, parse_names
from .values import EnumValue, decode, encode

from ._version import __version__

__all__ = [
    "ENV_LIBRARY",
    "CycleStats",
    "EnumValue",
    "Library",
    "LogRecord",
    "NamesError",
    "Runtime",
    "Sample",
    "Stepper",
    "TalvaneError",
    "TimeStats",
    "Variable",
    "decode",
    "default_library_path",
    "encode",
    "find",
    "load_names",
    "names_file_for",
    "parse_names",
    "python_evaluator",
]
