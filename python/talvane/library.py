"""The names this module held before it was split, kept for code that
imports them from here: the library object and the started runtime
(talvane.runtime), step mode (talvane.stepper), the log's records
(talvane.log) and the error type (talvane._abi)."""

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

__all__ = [
    "ENV_LIBRARY",
    "CycleStats",
    "Library",
    "LogRecord",
    "Runtime",
    "Sample",
    "Stepper",
    "TalvaneError",
    "TimeStats",
    "default_library_path",
    "python_evaluator",
]
