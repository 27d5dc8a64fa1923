"""Step mode: the application driven cycle by cycle on a virtual clock, on
the caller's thread, with no cycle thread and no real timer
(`Library.step_mode`)."""

import contextlib
import ctypes
import datetime
import os

from . import _abi
from . import checks as _checks
from . import log as _log
from . import values as _values


class Stepper:
    """The application without its cycle thread: `__init` at the start, then
    one `__run` per step with `__CURRENT_TIME` set from a virtual clock, so a
    program runs deterministically, as fast as the machine goes.

    start: the virtual clock's first instant (a datetime, default
    2026-01-01 00:00 UTC). Each `step()` advances the clock by the period
    (default: the compiled cycle period) before it runs the cycle, as the
    timer's first expiry comes one period after the start.

    workdir: the folder that holds the retain files, "retain_buffer_file" and
    its backup, which the library opens by relative name; the calls that may
    touch them (`__init`, each cycle, `__cleanup`) run with that folder as the
    process's current directory, and the caller's is restored after each.
    Default: the current directory.

    Values are read from the cells directly, which is sound only because no
    other thread runs the application meanwhile.
    """

    def __init__(self, library, start=None, workdir=None):
        self.library = library
        self.workdir = os.path.abspath(workdir) if workdir is not None else None
        if start is None:
            start = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
        if start.tzinfo is None:
            start = start.replace(tzinfo=datetime.timezone.utc)
        epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
        self._now_ns = _values._timedelta_ns(start - epoch)
        self._start_ns = self._now_ns
        self._traced = set()
        self._forced = {}
        self._log = _log.LogReader(library)
        library._enter_mode("stepping")
        self._active = True
        try:
            self._publish_time()
            with self._in_workdir():
                initialised = library._init(0, None) == 0
            if not initialised:
                raise _abi.TalvaneError("__init failed")
            # This session's marks only: those an earlier run left go.
            library._register(self._traced, self._forced)
        except BaseException:
            library._leave_mode()
            self._active = False
            raise
        self.cycles = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Runs the library's clean-up (`__cleanup`) and gives the library back."""
        if not self._active:
            return
        self._active = False
        try:
            with self._in_workdir():
                self.library._cleanup()
        finally:
            self.library._leave_mode()

    def _check(self):
        if not self._active:
            raise _abi.TalvaneError("step mode has ended")

    @contextlib.contextmanager
    def _in_workdir(self):
        # The current directory is the process's: changed only around the
        # library's own calls, and given back even when one raises.
        if self.workdir is None:
            yield
            return
        here = os.getcwd()
        os.chdir(self.workdir)
        try:
            yield
        finally:
            os.chdir(here)

    def _publish_time(self):
        seconds = int(self._now_ns / 1_000_000_000) if self._now_ns >= 0 else -((-self._now_ns) // 1_000_000_000)
        self.library._current_time.tv_sec = seconds
        self.library._current_time.tv_nsec = self._now_ns - seconds * 1_000_000_000

    @property
    def period(self):
        """The length of one `step()` by default: the compiled cycle period."""
        return self.library.period

    @property
    def elapsed(self):
        """Virtual time since the start (a timedelta): the sum of the steps'
        periods and of `advance`'s deltas."""
        return datetime.timedelta(microseconds=(self._now_ns - self._start_ns) // 1000)

    @property
    def tick(self):
        """The library's cycle counter, __tick (one more per step)."""
        return self.library._tick.value

    def step(self, count=1, period=None):
        """Runs `count` cycles, each one `period` (a timedelta; default the
        compiled period) after the one before."""
        self._check()
        step_ns = _values._timedelta_ns(period) if period is not None else _values._timedelta_ns(self.period)
        with self._in_workdir():
            for _ in range(count):
                self._now_ns += step_ns
                self._publish_time()
                self.library._run()
                self.cycles += 1

    def advance(self, delta):
        """Moves the virtual clock without running a cycle (a clock step)."""
        self._check()
        self._now_ns += _values._timedelta_ns(delta)
        self._publish_time()

    # -- values --------------------------------------------------------------------

    def _value_address(self, v):
        descriptor = self.library._cells.get(v.index)
        if descriptor is None:
            raise _abi.TalvaneError("%s has no value (type code %d)" % (v.path, v.type_code))
        storage = ctypes.c_void_p()
        flags = ctypes.c_uint8()
        address = self.library._UnpackVar(ctypes.byref(descriptor), ctypes.byref(storage), ctypes.byref(flags))
        if not address:
            raise _abi.TalvaneError("%s has no value (type code %d)" % (v.path, v.type_code))
        return address, flags.value

    def read(self, name):
        """A variable's current value (its forced value while forced)."""
        self._check()
        v = self.library.find(name)
        address, _ = self._value_address(v)
        return _values.decode_for(v, ctypes.string_at(address, v.size))

    __getitem__ = read

    def flags(self, name):
        """The variable's flags byte as the debugger reports it."""
        v = self.library.find(name)
        return self._value_address(v)[1]

    def write(self, name, value):
        """Writes a value into a variable as an input would arrive: unlike
        `force`, the application may overwrite it in the next cycle. A forced
        variable is not written."""
        self._check()
        v = self.library.find(name)
        data = _values.encode_for(v, value)
        address, flags = self._value_address(v)
        if flags & _abi.FORCE_FLAG:
            return
        ctypes.memmove(address, data, len(data))

    __setitem__ = write

    def force(self, name, value):
        """Forces a variable: it holds `value` from now on, whatever the
        program assigns, until `release`. Takes effect at once (a read sees
        it before the next step)."""
        self._check()
        v = self.library.find(name)
        self._forced[v.index] = _values.encode_for(v, value)
        self.library._register(self._traced, self._forced)

    def release(self, name):
        """Ends the forcing of a variable (no-op if it is not forced). It keeps
        the forced value until the program, or a `write`, changes it."""
        self._check()
        self._forced.pop(self.library.find(name).index, None)
        self.library._register(self._traced, self._forced)

    def log(self, max_level=3):
        """The log records written since the last call (see `Runtime.log`)."""
        return self._log.read(final=True, max_level=max_level)

    # -- checks (see talvane.checks) ---------------------------------------------

    def value_after(self, cycles, name):
        """Steps `cycles` cycles, then returns the variable's value."""
        return _checks.value_after(self, cycles, name)

    def becomes(self, name, value=True, within=None, cycles=None):
        """Steps until the variable equals `value`, within a virtual time or a
        number of cycles; the time it took, or AssertionError (see
        `talvane.checks.becomes`)."""
        return _checks.becomes(self, name, value, within=within, cycles=cycles)

    def stays(self, name, value, cycles):
        """Steps `cycles` cycles, asserting that the variable keeps `value`."""
        _checks.stays(self, name, value, cycles)

    def trace(self, names, cycles):
        """Steps `cycles` cycles and returns the value of `names` after each
        (a list; of tuples for a list of names)."""
        return _checks.trace(self, names, cycles)

    @property
    def log_lost(self):
        """Log records that the ring overwrote before they were read."""
        return self._log.lost
