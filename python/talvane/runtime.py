"""Loading an application library and driving it: started on its own cycle
thread (`Library.start`), or cycle by cycle on a virtual clock
(`Library.step_mode`, see talvane.stepper).

The library holds process-wide state (one runtime per loaded copy), so a
`Library` allows one of the two modes at a time: step mode drives `__run`
on the caller's thread and must never overlap the cycle thread.
"""

import ctypes
import datetime
import os
import shutil
import tempfile
import threading
from collections import deque
from dataclasses import dataclass

from . import _abi
from . import log as _log
from . import names as _names
from . import stepper as _stepper
from . import values as _values

__all__ = ["ENV_LIBRARY", "CycleStats", "Library", "Runtime", "Sample", "TimeStats", "default_library_path",
           "python_evaluator"]

ENV_LIBRARY = "TALVANE_LIBRARY"


def default_library_path():
    """$TALVANE_LIBRARY, else the release build tree's libtalvane.so beside
    this source tree."""
    given = os.environ.get(ENV_LIBRARY)
    if given:
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "build", "release", "libtalvane.so"))


# ---- What the host gets back -------------------------------------------------


@dataclass(frozen=True)
class TimeStats:
    """One of the cycle's timings (wake-up latency or execution): count,
    mean, max and a histogram of power-of-two microsecond buckets."""
    count: int
    min_ns: int
    max_ns: int
    mean_ns: int
    total_ns: int
    histogram: tuple  # bucket 0: below 1 us; bucket i: from 2**(i-1) us


@dataclass(frozen=True)
class CycleStats:
    """The library's cycle statistics (`Library.cycle_stats`)."""
    cycles: int
    overruns: int
    missed_expiries: int
    latency: TimeStats
    execution: TimeStats



class Sample:
    """One trace: the cycle's tick and the value of every traced (and
    forced) variable, by full path. `sample[name]` takes any name the
    library's `find` takes."""

    __slots__ = ("tick", "values", "_library")

    def __init__(self, tick, values, library):
        self.tick = tick
        self.values = values
        self._library = library

    def __getitem__(self, name):
        return self.values[self._library.find(name).path]

    def __contains__(self, name):
        try:
            return self._library.find(name).path in self.values
        except _names.NamesError:
            return False

    def __repr__(self):
        return "Sample(tick=%d, %r)" % (self.tick, self.values)


def python_evaluator(namespace=None):
    """An evaluator like the reference host's: each text is evaluated as an
    expression, else executed as statements, all in one namespace (the
    given dict, or a fresh one); the answer is str() of the result (None for
    statements), or the exception's type and message. It runs the
    application's texts as Python code with the rights of this process: use
    it only with applications you trust."""
    if namespace is None:
        namespace = {"__name__": "__talvane__"}

    def evaluate(text):
        try:
            code = compile(text, "<plc>", "eval")
        except SyntaxError:
            exec(compile(text, "<plc>", "exec"), namespace)
            return None
        return eval(code, namespace)

    return evaluate


def decode_trace(layout, data):
    """{path: value} of a trace made with `layout` (the registered
    `Variable`s in ascending index order), or None when its bytes do not
    hold exactly those values: each takes its type's size, a STRING its
    length and that many characters."""
    values = {}
    at = 0
    for v in layout:
        length = _values.trace_length(v.type_code, data, at)
        if length is None or at + length > len(data):
            return None
        values[v.path] = _values.decode_for(v, data[at : at + length])
        at += length
    return values if at == len(data) else None


# ---- One loaded library --------------------------------------------------------

_modes_lock = threading.Lock()
_modes = {}  # library handle -> "running" | "stepping"


class Library:
    """An application library and its names file.

    path: the library (default: `default_library_path()`); names: its names
    file (default: <NAME>.variables.csv beside it). private_copy: load a copy
    of both from a temporary folder, so that this object has a runtime of
    its own with fresh state (the loader shares one copy per path within a
    process).
    """

    def __init__(self, path=None, names=None, private_copy=False):
        path = os.path.abspath(path or default_library_path())
        names = names or _names.names_file_for(path)
        self.path = path
        self.names_path = names
        self.variables = _names.load_names(names)
        load = path
        copy_dir = None
        if private_copy:
            if not os.path.exists(path):
                raise _abi.TalvaneError("cannot load library %s: no such file" % path)
            copy_dir = tempfile.mkdtemp(prefix="talvane-")
            load = os.path.join(copy_dir, os.path.basename(path))
            shutil.copyfile(path, load)
        try:
            self._dll = ctypes.CDLL(load, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except OSError as e:
            raise _abi.TalvaneError("cannot load library %s: %s" % (path, e)) from None
        finally:
            # The loaded copy stays mapped; its file is no longer needed.
            if copy_dir is not None:
                shutil.rmtree(copy_dir, ignore_errors=True)
        self._bind()
        self._cells = self._read_table()

    # -- binding ---------------------------------------------------------------

    def _bind(self):
        # Every export as an attribute (_startPLC, _tick, ...), typed as
        # _abi lists them.
        _abi.bind(self._dll, self.path, self)
        self._plc_id_bytes = None
        self._handle = self._dll._handle

    def _read_table(self):
        """The descriptor of every entry, through the library's own walk, which
        passes over the skip entries. A names file that does not describe
        this library's table is refused here rather than misread later."""
        found = []

        def visit(descriptor):
            found.append((ctypes.addressof(descriptor.contents), descriptor.contents.type))

        callback = _abi.VarIterator(visit)
        self._for_each(callback)
        walked = [v for v in self.variables if v.type_code != _values.SKIP_CODE]
        if len(found) != len(walked) or any(t != v.type_code for (_, t), v in zip(found, walked)):
            raise _names.NamesError(
                "names file %s does not match the variable table of %s (%d entries walked, %d in the file)"
                % (self.names_path, self.path, len(found), len(walked))
            )
        return {v.index: _abi.VarDescriptor.from_address(a) for (a, _), v in zip(found, walked)}

    # -- names -----------------------------------------------------------------

    def find(self, name):
        """The `Variable` a name means (full path or a unique end of one)."""
        if isinstance(name, _names.Variable):
            return name
        if not isinstance(name, str):
            raise TypeError("a variable name must be a str or a Variable, not %r" % (name,))
        return _names.find(self.variables, name)

    @property
    def period(self):
        """The compiled cycle period (common_ticktime__; 1 ms when 0)."""
        ns = self._ticktime.value or 1_000_000
        return datetime.timedelta(microseconds=ns / 1000)

    # -- modes -----------------------------------------------------------------

    def _enter_mode(self, mode):
        with _modes_lock:
            held = _modes.get(self._handle)
            if held is not None:
                raise _abi.TalvaneError("the library is already %s" % held)
            if self._plc_thread.value:
                raise _abi.TalvaneError("the library's cycle thread is running (started elsewhere)")
            _modes[self._handle] = mode

    def _leave_mode(self):
        with _modes_lock:
            _modes.pop(self._handle, None)

    def start(self, plc_id=None, evaluator=None, trace=(), force=None):
        """Starts the runtime on its cycle thread: a `Runtime`, which stops it
        when used as a context manager. plc_id: the program identity for the
        retain file (hexadecimal text); evaluator: a callable that answers the
        application's Python requests (text in, answer out; see
        `python_evaluator`); trace: names to trace from the start; force:
        {name: value} forced from the start."""
        return Runtime(self, plc_id, evaluator, trace, force or {})

    def step_mode(self, start=None, workdir=None):
        """Drives cycles by hand on a virtual clock (a `Stepper`, a context
        manager), with no cycle thread and no real timer. workdir: the folder
        of the retain files (see `Stepper`)."""
        return _stepper.Stepper(self, start, workdir)

    # -- the log ----------------------------------------------------------------

    def log_message(self, level, text):
        """Writes a record into the library's log, as a host may."""
        data = text.encode("utf-8")
        return self._LogMessage(level, data, len(data)) == 1

    def cycle_stats(self):
        """The cycle statistics, or None when the library keeps none."""
        if self._GetCycleStats is None:
            return None
        raw = _abi.CycleStats()
        self._GetCycleStats(ctypes.byref(raw))

        def times(t):
            return TimeStats(t.count, t.min_ns, t.max_ns, t.mean_ns, t.total_ns, tuple(t.histogram))

        return CycleStats(raw.cycles, raw.overruns, raw.missed_expiries, times(raw.latency), times(raw.execution))

    def reset_cycle_stats(self):
        """Starts the cycle statistics afresh (no-op when the library keeps none)."""
        if self._ResetCycleStats is not None:
            self._ResetCycleStats()

    # -- registration, shared by both modes --------------------------------------

    def _register(self, traced, forced):
        """The host's call order: take the debug section, clear every mark,
        register each wanted entry, give the section back. Forced entries are
        traced too (the library marks them so)."""
        self._suspendDebug(0)
        try:
            self._ResetDebugVariables()
            for index in sorted(set(traced) | set(forced)):
                data = forced.get(index)
                if data is None:
                    self._RegisterDebugVariable(index, None)
                else:
                    buffer = ctypes.create_string_buffer(bytes(data), len(data))
                    self._RegisterDebugVariable(index, ctypes.cast(buffer, ctypes.c_void_p))
            tick = self._tick.value
        finally:
            self._resumeDebug()
        return tick



# ---- The runtime on its cycle thread ---------------------------------------------


class Runtime:
    """A started runtime. Stop it with `stop()`, or use it as a context
    manager. Forcing and tracing take effect within the next cycle.

    A KeyboardInterrupt (Ctrl-C) can come at any moment of the main thread,
    also inside `stop()` while it waits for the host threads. The state then
    stays truthful: a stop that was interrupted leaves `stopped_completely`
    False and the library held, and calling `stop()` again completes it (the
    runtime's own stop is harmless to repeat). A start that was interrupted
    stops the runtime again before the exception goes on.

    Each trace is decoded with the set of variables that was registered when
    the cycle made it. Every registration is kept (the most recent 256) with
    the tick read while it held the debug section: a trace of a later tick
    was made with that registration or a later one; a trace of that very
    tick with it or the one before. Of those candidates, the trace is
    decoded with the newest one whose layout its bytes fit exactly (its
    length, and the length byte of each STRING); only a trace that two
    different candidates fit alike, or one older than every registration
    kept, is given up (counted in `traces_ambiguous`). So traces keep coming
    while the set changes faster than once per cycle."""

    _KEPT_LAYOUTS = 256

    def __init__(self, library, plc_id, evaluator, trace, force):
        self.library = library
        self._traced = set()
        self._forced = {}
        for name in trace:
            self._traced.add(library.find(name).index)
        for name, value in force.items():
            v = library.find(name)
            self._forced[v.index] = _values.encode_for(v, value)
        self._lock = threading.Lock()
        self._arrived = threading.Condition(self._lock)
        self._samples = deque(maxlen=100_000)
        self.samples_dropped = 0
        self.traces_unreadable = 0
        self._layouts = deque(maxlen=self._KEPT_LAYOUTS)  # (tick, layout, number) per registration, oldest first
        self._registrations = 0
        self._cleared_before = 0  # traces of registrations numbered below this one were cleared
        self.traces_ambiguous = 0
        self._stopped = False  # no new work: set when a stop begins
        self._plc_stopped = False  # stopPLC has returned
        self._released = False  # the host threads ended and the library was given back
        self._log = _log.LogReader(library)
        self._evaluator = evaluator
        self.evaluator_errors = 0
        self.python_requests = 0
        library._enter_mode("running")
        try:
            if plc_id is not None:
                # PLC_ID keeps pointing at these bytes after the stop: they
                # live as long as the library object.
                library._plc_id_bytes = ctypes.create_string_buffer(plc_id.encode("ascii"))
                library._PLC_ID.value = ctypes.addressof(library._plc_id_bytes)
            # Marks left by an earlier run (they survive a stop) go before the
            # first cycle; the init inside startPLC then writes initial values
            # over the forced ones, so the registration is made again after it.
            self._apply()
            if library._startPLC(0, None) != 0:
                raise _abi.TalvaneError("startPLC failed")
        except BaseException:
            # An interrupt may come just after a start that succeeded: the
            # runtime's stop is harmless when it is not running.
            library._stopPLC()
            library._leave_mode()
            raise
        self._receiver = None
        self._python = None
        try:
            self._apply()
            self._receiver = threading.Thread(target=self._receive, name="talvane-debugger", daemon=True)
            self._receiver.start()
            if evaluator is not None:
                self._python = threading.Thread(target=self._evaluate, name="talvane-evaluator", daemon=True)
                self._python.start()
        except BaseException:
            self.stop()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def running(self):
        """True until a stop has begun (between the start and `stop`)."""
        return not self._stopped

    @property
    def stopped_completely(self):
        """True once a stop has stopped the runtime, seen its host threads end
        and given the library back (it may then be started again)."""
        return self._released

    def stop(self, timeout=10.0):
        """stopPLC (the last cycle and its retain save run), then the debugger
        and evaluator threads end. Harmless when already stopped; after a stop
        that was interrupted (KeyboardInterrupt) or timed out, completes it."""
        if self._released:
            return
        self._stopped = True
        if not self._plc_stopped:
            self.library._stopPLC()  # repeated after an interrupt: harmless
            self._plc_stopped = True
        threads = [t for t in (self._receiver, self._python) if t is not None]
        with self._arrived:
            self._arrived.notify_all()
        for t in threads:
            t.join(timeout)
        if any(t.is_alive() for t in threads):
            raise _abi.TalvaneError("a host thread did not end after stopPLC; stop() again to wait once more")
        self._released = True
        self.library._leave_mode()

    # -- forcing and tracing --------------------------------------------------------

    def _apply(self):
        with self._lock:
            layout = [self.library.variables[i] for i in sorted(self._traced | set(self._forced))]
            tick = self.library._register(self._traced, self._forced)
            self._layouts.append((tick, layout, self._registrations))
            self._registrations += 1

    def trace(self, *names):
        """Adds variables to the traces."""
        for name in names:
            self._traced.add(self._traceable(name).index)
        self._apply()

    def _check_running(self):
        # After the stop the library may belong to another session: its
        # marks are no longer this object's to change.
        if self._stopped:
            raise _abi.TalvaneError("the runtime has stopped")

    def untrace(self, *names):
        """Stops tracing the named variables (a forced one stays traced)."""
        self._check_running()
        for name in names:
            self._traced.discard(self.library.find(name).index)
        self._apply()

    def force(self, name, value):
        """Forces a variable to a Python value: the application no longer
        writes it. Forced variables are traced as well."""
        v = self._traceable(name)
        self._forced[v.index] = _values.encode_for(v, value)
        self._apply()

    def release(self, name):
        """Releases a forced variable. It keeps the forced value until the
        application next writes it."""
        self._check_running()
        self._forced.pop(self.library.find(name).index, None)
        self._apply()

    def _traceable(self, name):
        self._check_running()
        v = self.library.find(name)
        if not v.traceable:
            raise _abi.TalvaneError("%s (type code %d) cannot be traced or forced" % (v.path, v.type_code))
        return v

    # -- traces ----------------------------------------------------------------------

    def _candidate_layouts(self, tick):
        """The layouts a trace of `tick` may have been made with, newest
        first (see the class's note): every registration made in that very
        tick, and the newest one made before it. Empty when the trace is
        older than every registration kept."""
        wrap = self.library._greatest_tick.value or 2**32
        candidates = []
        for registered, layout, number in reversed(self._layouts):
            if registered == tick:
                candidates.append((layout, number))
            elif 0 < (tick - registered) % wrap < wrap // 2:
                candidates.append((layout, number))  # made before the trace's cycle: in force unless a later one was
                return candidates
        return []

    def _receive(self):
        lib = self.library
        tick, size, buffer = ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_void_p()
        while True:
            if lib._GetDebugData(ctypes.byref(tick), ctypes.byref(size), ctypes.byref(buffer)) != 0:
                return
            # Copy, then give the buffer back at once: while the host holds it
            # the cycle makes no new trace.
            data = ctypes.string_at(buffer.value, size.value) if size.value else b""
            lib._FreeDebugData()
            if not data:
                if self._stopped:
                    return  # the stop woke a waiting GetDebugData
                continue  # a trace of nothing: no variable is registered
            with self._lock:
                candidates = self._candidate_layouts(tick.value)
            sample, fits, number = None, 0, 0
            for layout, registration in candidates:
                decoded = self._decode(tick.value, data, layout)
                if decoded is None:
                    continue
                if sample is None:
                    sample, fits, number = decoded, 1, registration
                elif decoded.values.keys() != sample.values.keys():
                    fits += 1
            with self._arrived:
                if fits == 1 and number < self._cleared_before:
                    continue  # made before a clear_traces: cleared with the rest
                if fits > 1 or not candidates:
                    self.traces_ambiguous += 1
                    continue
                if sample is None:
                    self.traces_unreadable += 1
                    continue
                if len(self._samples) == self._samples.maxlen:
                    self.samples_dropped += 1
                self._samples.append(sample)
                self._arrived.notify_all()

    def _decode(self, tick, data, layout):
        values = decode_trace(layout, data)
        return None if values is None else Sample(tick, values, self.library)

    def traces(self, timeout=5.0):
        """The samples in order, as an iterator: those received since the start
        (or since the last `clear_traces`) and then each new one as it comes,
        until the runtime stops. Raises TimeoutError when no sample comes within
        `timeout` seconds (None: wait for ever)."""
        while True:
            with self._arrived:
                if not self._samples:
                    if self._stopped:
                        return
                    if not self._arrived.wait_for(lambda: self._samples or self._stopped, timeout):
                        raise TimeoutError("no trace within %s s" % timeout)
                    if not self._samples:
                        return
                sample = self._samples.popleft()
            yield sample

    def clear_traces(self):
        """Drops the samples received so far, and those still to come that were
        made before the last change of the traced or forced set."""
        with self._lock:
            self._cleared_before = self._registrations - 1
            self._samples.clear()

    def read(self, name, timeout=5.0):
        """The value of a variable in the first trace that carries it and was
        made after this call (the variable is traced from now on if it was
        not)."""
        v = self._traceable(name)
        if v.index not in self._traced and v.index not in self._forced:
            self.trace(v.path)
        self.clear_traces()
        for sample in self.traces(timeout):
            if v.path in sample.values:
                return sample.values[v.path]
        raise _abi.TalvaneError("the runtime stopped before %s was traced" % v.path)

    # -- log, statistics, Python -------------------------------------------------------

    def log(self, max_level=3):
        """The log records written since the last call (each record once), per
        level in order; `max_level` 0 reads CRITICAL only, 3 every level.
        A record still being written is returned by a later call, once it
        reads whole; records that the ring overwrote before they were read
        count in `log_lost`. The log checks only its records' headers: once the ring
        has wrapped, the oldest record still readable may carry bytes of the
        newest in its text."""
        return self._log.read(final=self._stopped, max_level=max_level)

    @property
    def log_lost(self):
        """Log records that the ring overwrote before they were read."""
        return self._log.lost

    def cycle_stats(self):
        """The library's cycle statistics (`CycleStats`), or None."""
        return self.library.cycle_stats()

    @property
    def tick(self):
        """The library's cycle counter, __tick."""
        return self.library._tick.value

    def _evaluate(self):
        lib = self.library
        answer = None
        block = ctypes.c_void_p()
        while True:
            text_address = lib._PythonIterator(answer, ctypes.byref(block))
            if not text_address:
                return
            text = ctypes.string_at(text_address).decode("latin-1")
            self.python_requests += 1
            try:
                result = self._evaluator(text)
                reply = "None" if result is None else str(result)
            except Exception as e:  # the answer carries the failure, as the block expects
                self.evaluator_errors += 1
                reply = "%s: %s" % (type(e).__name__, e)
            # A STRING holds 126 characters; the bridge keeps at most those.
            answer = reply.encode("latin-1", "replace")[: _values.STRING_BODY_SIZE]
