"""The log reader: each readable record of the library's four log rings
once, per level in index order, through GetLogCount and GetLogMessage.

It follows the same rules as the talvane host's reader (host/log_reader),
and a conformance test replays the same rings through both.
"""

import ctypes
import datetime
from dataclasses import dataclass

from . import _abi

_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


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
        return _abi.LOG_LEVELS[self.level]


class LogReader:
    """Each readable record once, per level in index order.

    exports: what holds the library's GetLogCount and GetLogMessage as
    `_GetLogCount` and `_GetLogMessage` (a `Library`, which _abi.bind
    gives them), looked up at each call.

    Reading takes no lock, so a record can read as unavailable while it is
    being written (or while a newer record is: a record in progress breaks
    the chain for every older one). Such a record is tried again at the next
    reads for as long as a write is in progress, however many that takes (a
    writer preempted between its reservation and its header may take any
    time to finish). It counts as lost only once the ring has overwritten it
    (the newest record reads whole and this one still does not), or when
    the read is final: nothing writes any more."""

    def __init__(self, exports):
        self._exports = exports
        self._next = [0] * len(_abi.LOG_LEVELS)
        self._buffer = ctypes.create_string_buffer(_abi.LOG_RING_BYTES)
        self.lost = 0

    def _message(self, level, index, buffer, capacity):
        """(size, tick, sec, nsec, readable) of one record; an empty body
        still writes its stamp, so it reads as a record."""
        tick, sec, nsec = (ctypes.c_uint32(_abi.UNWRITTEN) for _ in range(3))
        size = self._exports._GetLogMessage(level, index, buffer, capacity, ctypes.byref(tick), ctypes.byref(sec), ctypes.byref(nsec))
        return size, tick.value, sec.value, nsec.value, size != 0 or nsec.value != _abi.UNWRITTEN

    def _in_progress(self, level, index, count):
        """Whether an unreadable record may still be waiting for a write to
        finish, rather than overwritten. The newest record tells: unreadable
        itself, it is the one being written; and a writer that reserved a
        record since `count` was read may be the one in the way."""
        if index + 1 == count:
            return True
        newest = self._message(level, count - 1, None, 0)[4]
        return not newest or self._exports._GetLogCount(level) != count

    def read(self, final=False, max_level=3):
        """The new records of levels 0 to `max_level`, in order. final:
        nothing writes any more, so an unreadable record is lost."""
        records = []
        ring = _abi.LOG_RING_BYTES
        for level in range(min(max_level, 3) + 1):
            count = self._exports._GetLogCount(level)
            if count < self._next[level]:  # the log was reset
                self._next[level] = 0
            if count - self._next[level] > _abi.LOG_MOST_RECORDS:
                skipped = count - self._next[level] - _abi.LOG_MOST_RECORDS
                self.lost += skipped
                self._next[level] += skipped
            while self._next[level] < count:
                index = self._next[level]
                size, tick, sec, nsec, readable = self._message(level, index, self._buffer, ring)
                if not readable and not final:
                    if self._in_progress(level, index, count):
                        break  # try again at the next read
                    # The chain of headers is intact: one more read settles a
                    # write that finished in between; still unreadable, the
                    # record is gone, unless a new writer came meanwhile.
                    size, tick, sec, nsec, readable = self._message(level, index, self._buffer, ring)
                    if not readable and self._exports._GetLogCount(level) != count:
                        break
                self._next[level] += 1
                if not readable:
                    self.lost += 1
                    continue
                text = self._buffer.raw[: min(size, ring)].rstrip(b"\0").decode("utf-8", "replace")
                seconds = ctypes.c_int32(sec).value
                nanoseconds = ctypes.c_int32(nsec).value
                when = _EPOCH + datetime.timedelta(seconds=seconds, microseconds=nanoseconds // 1000)
                records.append(LogRecord(level, index, tick, when, text))
        return records
