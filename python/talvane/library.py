"""The names this module held before it was split, kept for code that
imports them from here: the library object and the started runtime
(talvane.runtime), step mode (talvane.stepper), the log's records
(talvane.log) and the error type (talvane._abi)."""

from . import runtime as _runtime
from ._abi import TalvaneError
from .log import LogRecord
from .runtime import *  # noqa: F401,F403 (every name of runtime.__all__)
from .stepper import Stepper

__all__ = sorted(_runtime.__all__ + ["LogRecord", "Stepper", "TalvaneError"])
