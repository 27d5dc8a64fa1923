"""Loading an application library and driving it: started on its own cycle
thread (`Library.start`), or cycle by cycle on a virtual clock
(`Library.step_mode`).

The library holds process-wide state (one runtime per loaded copy), so a
`Library` allows one of the two modes at a time: step mode drives `__run`
on the caller's thread and must never overlap the cycle thread.
"""

import contextlib
import ctypes
import datetime
import os
import shutil
import tempfile
import threading
from collections import deque
from dataclasses import dataclass

from . import checks as _checks
from . import names as _names
from . import values as _values

ENV_LIBRARY = "TALVANE_LIBRARY"

_LOG_LEVELS = ("CRITICAL", "WARNING", "INFO", "DEBUG")
# Never a valid tv_nsec (those are whole milliseconds): tells whether
# GetLogMessage wrote the stamp of a record with an empty body.
_UNWRITTEN = 0xFFFFFFFF
_LOG_RING_BYTES = 16384
# A ring holds at most this many records (20-byte headers, empty bodies);
# anything further back has been overwritten.
_LOG_MOST_RECORDS = _LOG_RING_BYTES // 20 + 1
_CYCLE_STATS_BUCKETS = 24


class TalvaneError(Exception):
    """A library that cannot be loaded or started, or a call in the wrong
    mode."""


def _encode_for(variable, value):
    """The value's bytes for `variable`; a value of the wrong kind or out of
    range names the variable in its TypeError or ValueError."""
    try:
        return _values.encode(variable.type_code, value)
    except (TypeError, ValueError) as e:
        raise type(e)("%s: %s" % (variable.path, e)) from None


def default_library_path():
    """$TALVANE_LIBRARY, else the release build tree's libtalvane.so beside
    this source tree."""
    given = os.environ.get(ENV_LIBRARY)
    if given:
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "build", "release", "libtalvane.so"))


# ---- C records -------------------------------------------------------------


class _TimeSpec(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("tv_sec", ctypes.c_int32), ("tv_nsec", ctypes.c_int32)]


class _VarDescriptor(ctypes.Structure):
    _fields_ = [("cell", ctypes.c_void_p), ("type", ctypes.c_uint32)]


_VarIterator = ctypes.CFUNCTYPE(None, ctypes.POINTER(_VarDescriptor))


class _CycleTimeStats(ctypes.Structure):
    _fields_ = [
        ("count", ctypes.c_uint64),
        ("min_ns", ctypes.c_int64),
        ("max_ns", ctypes.c_int64),
        ("mean_ns", ctypes.c_int64),
        ("total_ns", ctypes.c_int64),
        ("histogram", ctypes.c_uint64 * _CYCLE_STATS_BUCKETS),
    ]


class _CycleStats(ctypes.Structure):
    _fields_ = [
        ("cycles", ctypes.c_uint64),
        ("overruns", ctypes.c_uint64),
        ("missed_expiries", ctypes.c_uint64),
        ("latency", _CycleTimeStats),
        ("execution", _CycleTimeStats),
    ]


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


@dataclass(frozen=True)
class LogRecord:
    """One record of the library's log: level (0 CRITICAL ... 3 DEBUG), tick,
    time and text."""
    level: int  # 0 CRITICAL .. 3 DEBUG
    index: int  # the record's number within its level
    tick: int
    time: datetime.datetime  # UTC
    text: str

    @property
    def level_name(self):
        """The level as text: CRITICAL, WARNING, INFO or DEBUG."""
        return _LOG_LEVELS[self.level]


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
                raise TalvaneError("cannot load library %s: no such file" % path)
            copy_dir = tempfile.mkdtemp(prefix="talvane-")
            load = os.path.join(copy_dir, os.path.basename(path))
            shutil.copyfile(path, load)
        try:
            self._dll = ctypes.CDLL(load, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except OSError as e:
            raise TalvaneError("cannot load library %s: %s" % (path, e)) from None
        finally:
            # The loaded copy stays mapped; its file is no longer needed.
            if copy_dir is not None:
                shutil.rmtree(copy_dir, ignore_errors=True)
        self._bind()
        self._cells = self._read_table()

    # -- binding ---------------------------------------------------------------

    def _fn(self, name, restype, *argtypes, optional=False):
        try:
            fn = getattr(self._dll, name)
        except AttributeError:
            if optional:
                return None
            raise TalvaneError("library %s lacks the export %s" % (self.path, name)) from None
        fn.restype = restype
        fn.argtypes = list(argtypes)
        return fn

    def _data(self, ctype, name):
        try:
            return ctype.in_dll(self._dll, name)
        except ValueError:
            raise TalvaneError("library %s lacks the export %s" % (self.path, name)) from None

    def _bind(self):
        c = ctypes
        u32p = c.POINTER(c.c_uint32)
        self._startPLC = self._fn("startPLC", c.c_int, c.c_int, c.POINTER(c.c_char_p))
        self._stopPLC = self._fn("stopPLC", None)
        self._init = self._fn("__init", c.c_int, c.c_int, c.POINTER(c.c_char_p))
        self._cleanup = self._fn("__cleanup", None)
        self._run = self._fn("__run", None)
        self._suspendDebug = self._fn("suspendDebug", c.c_int, c.c_int)
        self._resumeDebug = self._fn("resumeDebug", None)
        self._ResetDebugVariables = self._fn("ResetDebugVariables", None)
        self._RegisterDebugVariable = self._fn("RegisterDebugVariable", None, c.c_uint32, c.c_void_p)
        self._GetDebugData = self._fn("GetDebugData", c.c_int, u32p, u32p, c.POINTER(c.c_void_p))
        self._FreeDebugData = self._fn("FreeDebugData", c.c_int32)
        self._GetLogCount = self._fn("GetLogCount", c.c_uint32, c.c_uint8)
        self._GetLogMessage = self._fn(
            "GetLogMessage", c.c_uint32, c.c_uint8, c.c_uint32, c.c_char_p, c.c_uint32, u32p, u32p, u32p
        )
        self._LogMessage = self._fn("LogMessage", c.c_int, c.c_uint8, c.c_char_p, c.c_uint32)
        self._PythonIterator = self._fn("PythonIterator", c.c_void_p, c.c_char_p, c.POINTER(c.c_void_p))
        self._for_each = self._fn("__for_each_variable_do", None, _VarIterator)
        self._UnpackVar = self._fn(
            "UnpackVar", c.c_void_p, c.POINTER(_VarDescriptor), c.POINTER(c.c_void_p), c.POINTER(c.c_uint8)
        )
        self._GetCycleStats = self._fn("GetCycleStats", None, c.POINTER(_CycleStats), optional=True)
        self._ResetCycleStats = self._fn("ResetCycleStats", None, optional=True)
        self._PLC_ID = self._data(c.c_void_p, "PLC_ID")
        self._plc_id_bytes = None
        self._tick = self._data(c.c_uint32, "__tick")
        self._current_time = self._data(_TimeSpec, "__CURRENT_TIME")
        self._ticktime = self._data(c.c_uint64, "common_ticktime__")
        self._greatest_tick = self._data(c.c_uint32, "greatest_tick_count__")
        self._plc_thread = self._data(c.c_void_p, "PLC_thread")
        self._handle = self._dll._handle

    def _read_table(self):
        """The descriptor of every entry, through the library's own walk, which
        passes over the skip entries. A names file that does not describe
        this library's table is refused here rather than misread later."""
        found = []

        def visit(descriptor):
            found.append((ctypes.addressof(descriptor.contents), descriptor.contents.type))

        callback = _VarIterator(visit)
        self._for_each(callback)
        walked = [v for v in self.variables if v.type_code != _values.SKIP_CODE]
        if len(found) != len(walked) or any(t != v.type_code for (_, t), v in zip(found, walked)):
            raise _names.NamesError(
                "names file %s does not match the variable table of %s (%d entries walked, %d in the file)"
                % (self.names_path, self.path, len(found), len(walked))
            )
        return {v.index: _VarDescriptor.from_address(a) for (a, _), v in zip(found, walked)}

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
                raise TalvaneError("the library is already %s" % held)
            if self._plc_thread.value:
                raise TalvaneError("the library's cycle thread is running (started elsewhere)")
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
        return Stepper(self, start, workdir)

    # -- the log ----------------------------------------------------------------

    def log_message(self, level, text):
        """Writes a record into the library's log, as a host may."""
        data = text.encode("utf-8")
        return self._LogMessage(level, data, len(data)) == 1

    def cycle_stats(self):
        """The cycle statistics, or None when the library keeps none."""
        if self._GetCycleStats is None:
            return None
        raw = _CycleStats()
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


class _LogReader:
    """Each readable record once, per level in index order.

    Reading takes no lock, so a record can read as unavailable while it is
    being written (or while a newer record is: a record in progress breaks
    the chain for every older one). Such a record is tried again at the next
    reads for as long as a write is in progress, however many that takes (a
    writer preempted between its reservation and its header may take any
    time to finish). It counts as lost only once the ring has overwritten it
    (the newest record reads whole and this one still does not), or when
    the read is final: nothing writes any more."""

    def __init__(self, library):
        self._library = library
        self._next = [0] * len(_LOG_LEVELS)
        self._buffer = ctypes.create_string_buffer(_LOG_RING_BYTES)
        self.lost = 0

    def _message(self, level, index, buffer, capacity):
        """(size, tick, sec, nsec, readable) of one record; an empty body
        still writes its stamp, so it reads as a record."""
        tick, sec, nsec = (ctypes.c_uint32(_UNWRITTEN) for _ in range(3))
        size = self._library._GetLogMessage(
            level, index, buffer, capacity, ctypes.byref(tick), ctypes.byref(sec), ctypes.byref(nsec)
        )
        return size, tick.value, sec.value, nsec.value, size != 0 or nsec.value != _UNWRITTEN

    def _in_progress(self, level, index, count):
        """Whether an unreadable record may still be waiting for a write to
        finish, rather than overwritten. The newest record tells: unreadable
        itself, it is the one being written; and a writer that reserved a
        record since `count` was read may be the one in the way."""
        lib = self._library
        if index + 1 == count:
            return True
        newest = self._message(level, count - 1, None, 0)[4]
        return not newest or lib._GetLogCount(level) != count

    def read(self, final=False, max_level=3):
        lib = self._library
        records = []
        for level in range(min(max_level, 3) + 1):
            count = lib._GetLogCount(level)
            if count < self._next[level]:  # the log was reset
                self._next[level] = 0
            if count - self._next[level] > _LOG_MOST_RECORDS:
                skipped = count - self._next[level] - _LOG_MOST_RECORDS
                self.lost += skipped
                self._next[level] += skipped
            while self._next[level] < count:
                index = self._next[level]
                size, tick, sec, nsec, readable = self._message(level, index, self._buffer, _LOG_RING_BYTES)
                if not readable and not final:
                    if self._in_progress(level, index, count):
                        break  # try again at the next read
                    # The chain of headers is intact: one more read settles a
                    # write that finished in between; still unreadable, the
                    # record is gone, unless a new writer came meanwhile.
                    size, tick, sec, nsec, readable = self._message(level, index, self._buffer, _LOG_RING_BYTES)
                    if not readable and lib._GetLogCount(level) != count:
                        break
                self._next[level] += 1
                if not readable:
                    self.lost += 1
                    continue
                text = self._buffer.raw[: min(size, _LOG_RING_BYTES)].rstrip(b"\0").decode("utf-8", "replace")
                seconds = ctypes.c_int32(sec).value
                nanoseconds = ctypes.c_int32(nsec).value
                when = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
                    seconds=seconds, microseconds=nanoseconds // 1000
                )
                records.append(LogRecord(level, index, tick, when, text))
        return records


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
            self._forced[v.index] = _encode_for(v, value)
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
        self._log = _LogReader(library)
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
                raise TalvaneError("startPLC failed")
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
            raise TalvaneError("a host thread did not end after stopPLC; stop() again to wait once more")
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
            raise TalvaneError("the runtime has stopped")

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
        self._forced[v.index] = _encode_for(v, value)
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
            raise TalvaneError("%s (type code %d) cannot be traced or forced" % (v.path, v.type_code))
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
        values = {}
        at = 0
        for v in layout:
            length = _values.trace_length(v.type_code, data, at)
            if length is None or at + length > len(data):
                return None
            values[v.path] = _values.decode(v.type_code, data[at : at + length])
            at += length
        return Sample(tick, values, self.library) if at == len(data) else None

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
        raise TalvaneError("the runtime stopped before %s was traced" % v.path)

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


# ---- Step mode: cycles by hand on a virtual clock ------------------------------------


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
        self._log = _LogReader(library)
        library._enter_mode("stepping")
        self._active = True
        try:
            self._publish_time()
            with self._in_workdir():
                initialised = library._init(0, None) == 0
            if not initialised:
                raise TalvaneError("__init failed")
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
            raise TalvaneError("step mode has ended")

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
            raise TalvaneError("%s has no value (type code %d)" % (v.path, v.type_code))
        storage = ctypes.c_void_p()
        flags = ctypes.c_uint8()
        address = self.library._UnpackVar(ctypes.byref(descriptor), ctypes.byref(storage), ctypes.byref(flags))
        if not address:
            raise TalvaneError("%s has no value (type code %d)" % (v.path, v.type_code))
        return address, flags.value

    def read(self, name):
        """A variable's current value (its forced value while forced)."""
        self._check()
        v = self.library.find(name)
        address, _ = self._value_address(v)
        return _values.decode(v.type_code, ctypes.string_at(address, v.size))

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
        data = _encode_for(v, value)
        address, flags = self._value_address(v)
        if flags & 0x02:
            return
        ctypes.memmove(address, data, len(data))

    __setitem__ = write

    def force(self, name, value):
        """Forces a variable: it holds `value` from now on, whatever the
        program assigns, until `release`. Takes effect at once (a read sees
        it before the next step)."""
        self._check()
        v = self.library.find(name)
        self._forced[v.index] = _encode_for(v, value)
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
