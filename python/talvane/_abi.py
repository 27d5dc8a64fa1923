"""The library's binary interface as ctypes sees it: the constants of the
log ring and the cycle statistics, the C records, and the signature of every
export the module binds.

Each constant and record here mirrors one in the C headers
(talvane/host.h, talvane/stats.h, talvane/types.h, talvane/debug.h); the
module's tests compare them with the layouts and values a library compiled
against those headers reports (tests/python_module/conform), so a change on
one side only fails the suite. The module keeps its own copy rather than
parsing the headers at import time: an installed module must load beside an
application library that ships without its headers, and a test catches
drift as surely as a parser would, without making the headers a file format.
"""

import ctypes

# ---- Constants ---------------------------------------------------------------

# TALVANE_LOG_RING_BYTES: each level's ring.
LOG_RING_BYTES = 16384
# TALVANE_LOG_HEADER_BYTES: the header that follows each record's body.
LOG_HEADER_BYTES = 20
# TALVANE_LOG_MESSAGE_MAX: the longest body LogMessage stores.
LOG_MESSAGE_MAX = LOG_RING_BYTES - 1 - LOG_HEADER_BYTES
# A ring holds at most this many records (headers with empty bodies);
# anything further back has been overwritten.
LOG_MOST_RECORDS = LOG_RING_BYTES // LOG_HEADER_BYTES + 1
# LOG_CRITICAL 0 .. LOG_DEBUG 3.
LOG_LEVELS = ("CRITICAL", "WARNING", "INFO", "DEBUG")
# CYCLE_STATS_BUCKETS.
CYCLE_STATS_BUCKETS = 24
# FORCE_FLAG in a cell's flags byte.
FORCE_FLAG = 0x02

# Never a valid tv_nsec (those are whole milliseconds): tells whether
# GetLogMessage wrote the stamp of a record with an empty body.
UNWRITTEN = 0xFFFFFFFF


class TalvaneError(Exception):
    """A library that cannot be loaded or started, or a call in the wrong
    mode."""


# ---- C records -----------------------------------------------------------------


class TimeSpec(ctypes.Structure):
    """TimeSpec: packed, 8 bytes."""

    _pack_ = 1
    _fields_ = [("tv_sec", ctypes.c_int32), ("tv_nsec", ctypes.c_int32)]


class VarDescriptor(ctypes.Structure):
    """One variable table entry as __for_each_variable_do hands it out."""

    _fields_ = [("cell", ctypes.c_void_p), ("type", ctypes.c_uint32)]


VarIterator = ctypes.CFUNCTYPE(None, ctypes.POINTER(VarDescriptor))


class CycleTimeStats(ctypes.Structure):
    _fields_ = [
        ("count", ctypes.c_uint64),
        ("min_ns", ctypes.c_int64),
        ("max_ns", ctypes.c_int64),
        ("mean_ns", ctypes.c_int64),
        ("total_ns", ctypes.c_int64),
        ("histogram", ctypes.c_uint64 * CYCLE_STATS_BUCKETS),
    ]


class CycleStats(ctypes.Structure):
    _fields_ = [
        ("cycles", ctypes.c_uint64),
        ("overruns", ctypes.c_uint64),
        ("missed_expiries", ctypes.c_uint64),
        ("latency", CycleTimeStats),
        ("execution", CycleTimeStats),
    ]


# Every record the module lays over C memory, by its C name.
RECORDS = {
    "TimeSpec": TimeSpec,
    "VarDescriptor": VarDescriptor,
    "CycleTimeStats": CycleTimeStats,
    "CycleStats": CycleStats,
}

# ---- Exports -------------------------------------------------------------------

_c = ctypes
_u32p = _c.POINTER(_c.c_uint32)

# (attribute, export, result, argument types, optional): the functions. An
# optional export that a library lacks binds as None.
FUNCTIONS = (
    ("_startPLC", "startPLC", _c.c_int, (_c.c_int, _c.POINTER(_c.c_char_p)), False),
    ("_stopPLC", "stopPLC", None, (), False),
    ("_init", "__init", _c.c_int, (_c.c_int, _c.POINTER(_c.c_char_p)), False),
    ("_cleanup", "__cleanup", None, (), False),
    ("_run", "__run", None, (), False),
    ("_suspendDebug", "suspendDebug", _c.c_int, (_c.c_int,), False),
    ("_resumeDebug", "resumeDebug", None, (), False),
    ("_ResetDebugVariables", "ResetDebugVariables", None, (), False),
    ("_RegisterDebugVariable", "RegisterDebugVariable", None, (_c.c_uint32, _c.c_void_p), False),
    ("_GetDebugData", "GetDebugData", _c.c_int, (_u32p, _u32p, _c.POINTER(_c.c_void_p)), False),
    ("_FreeDebugData", "FreeDebugData", _c.c_int32, (), False),
    ("_GetLogCount", "GetLogCount", _c.c_uint32, (_c.c_uint8,), False),
    ("_GetLogMessage", "GetLogMessage", _c.c_uint32,
     (_c.c_uint8, _c.c_uint32, _c.c_char_p, _c.c_uint32, _u32p, _u32p, _u32p), False),
    ("_LogMessage", "LogMessage", _c.c_int, (_c.c_uint8, _c.c_char_p, _c.c_uint32), False),
    ("_PythonIterator", "PythonIterator", _c.c_void_p, (_c.c_char_p, _c.POINTER(_c.c_void_p)), False),
    ("_for_each", "__for_each_variable_do", None, (VarIterator,), False),
    ("_UnpackVar", "UnpackVar", _c.c_void_p,
     (_c.POINTER(VarDescriptor), _c.POINTER(_c.c_void_p), _c.POINTER(_c.c_uint8)), False),
    ("_GetCycleStats", "GetCycleStats", None, (_c.POINTER(CycleStats),), True),
    ("_ResetCycleStats", "ResetCycleStats", None, (), True),
)

# (attribute, export, type): the data.
DATA = (
    ("_PLC_ID", "PLC_ID", _c.c_void_p),
    ("_tick", "__tick", _c.c_uint32),
    ("_current_time", "__CURRENT_TIME", TimeSpec),
    ("_ticktime", "common_ticktime__", _c.c_uint64),
    ("_greatest_tick", "greatest_tick_count__", _c.c_uint32),
    ("_plc_thread", "PLC_thread", _c.c_void_p),
)


def bind(dll, path, target):
    """Sets each export of `dll` (loaded from `path`) as an attribute of
    `target`, typed; TalvaneError names the first required export missing."""
    for attribute, name, restype, argtypes, optional in FUNCTIONS:
        try:
            fn = getattr(dll, name)
        except AttributeError:
            if optional:
                setattr(target, attribute, None)
                continue
            raise TalvaneError("library %s lacks the export %s" % (path, name)) from None
        fn.restype = restype
        fn.argtypes = list(argtypes)
        setattr(target, attribute, fn)
    for attribute, name, ctype in DATA:
        try:
            setattr(target, attribute, ctype.in_dll(dll, name))
        except ValueError:
            raise TalvaneError("library %s lacks the export %s" % (path, name)) from None
