"""Values of the IEC elementary types as the library stores them, and their
Python forms.

A value is the bytes of its cell's value at the type's full size (the flags
byte not included), little-endian like the library's targets. In a trace a
STRING travels shorter: its length byte and that many characters (a long
STRING[n]: its 16-bit length and that many characters).

| IEC type                       | Python                       |
|--------------------------------|------------------------------|
| BOOL                           | bool                         |
| SINT ... LINT, USINT ... ULINT | int (range-checked)          |
| BYTE, WORD, DWORD, LWORD       | int (range-checked)          |
| REAL, LREAL                    | float                        |
| TIME, TOD                      | datetime.timedelta           |
| DATE, DT                       | datetime.datetime (UTC)      |
| STRING                         | str (Latin-1, 126 at most)   |
| STRING[n], n above 126         | str (Latin-1, n at most)     |

TIME is seconds and nanoseconds, each a signed 32-bit number of the same
sign; timedelta holds microseconds, so a value read back is rounded to the
microsecond toward zero.
"""

import datetime
import struct

STRING_BODY_SIZE = 126
STRING_CODES = (16, 36, 56)

_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)

# Base code (type code modulo 20): IEC name, size, struct format.
BASE_TYPES = {
    0: ("REAL", 4, "<f"),
    1: ("LREAL", 8, "<d"),
    2: ("SINT", 1, "<b"),
    3: ("INT", 2, "<h"),
    4: ("DINT", 4, "<i"),
    5: ("LINT", 8, "<q"),
    6: ("USINT", 1, "<B"),
    7: ("UINT", 2, "<H"),
    8: ("UDINT", 4, "<I"),
    9: ("ULINT", 8, "<Q"),
    10: ("TIME", 8, "<ii"),
    11: ("BYTE", 1, "<B"),
    12: ("WORD", 2, "<H"),
    13: ("DWORD", 4, "<I"),
    14: ("LWORD", 8, "<Q"),
    15: ("BOOL", 1, "<B"),
    16: ("STRING", 127, None),
    17: ("DATE", 8, "<ii"),
    18: ("TOD", 8, "<ii"),
    19: ("DT", 8, "<ii"),
}

SKIP_CODE = 60

# A STRING[n] longer than 126 characters (n up to 65535) has a code of the
# library's own: 0x10000 * (kind + 1) + n. Its value is a 16-bit
# little-endian length, n characters and a NUL (n + 3 bytes); a trace
# carries the length and that many characters.
LONG_STRING_UNIT = 0x10000
LONG_STRING_MIN = STRING_BODY_SIZE + 1


def long_string_length(type_code):
    """The capacity of a long string's code, 0 for any other code."""
    unit, n = divmod(type_code, LONG_STRING_UNIT)
    return n if 1 <= unit <= 3 and n >= LONG_STRING_MIN else 0


def traceable(type_code):
    """Whether the debugger traces and forces entries of the code."""
    return 0 <= type_code <= 59 or long_string_length(type_code) > 0


def type_size(type_code):
    """The value's size in bytes; 0 for codes the debugger leaves alone."""
    if long_string_length(type_code):
        return long_string_length(type_code) + 3
    if not 0 <= type_code <= 59:
        return 0
    return BASE_TYPES[type_code % 20][1]


def type_name(type_code):
    """The IEC type name of a type code (None for the skip code)."""
    if long_string_length(type_code):
        return "STRING"
    if not 0 <= type_code <= 59:
        return None
    return BASE_TYPES[type_code % 20][0]


def _string_layout(type_code):
    """A string's length field (bytes) and capacity (characters)."""
    n = long_string_length(type_code)
    return (2, n) if n else (1, STRING_BODY_SIZE)


def _timespec_from_ns(ns, what):
    seconds = int(ns / 1_000_000_000) if ns >= 0 else -int(-ns // 1_000_000_000)
    nanoseconds = ns - seconds * 1_000_000_000
    if not -(2**31) <= seconds < 2**31:
        raise ValueError("%s is outside the range of TIME" % what)
    return struct.pack("<ii", seconds, nanoseconds)


def _timedelta_ns(delta):
    return (delta.days * 86_400 + delta.seconds) * 1_000_000_000 + delta.microseconds * 1_000


def _timespec_ns(data):
    seconds, nanoseconds = struct.unpack("<ii", data[:8])
    return seconds * 1_000_000_000 + nanoseconds


def _truncate_to_us(ns):
    # Toward zero, so that -1.5 us reads as -1 us, like the stored sign.
    return int(ns / 1000) if ns >= 0 else -((-ns) // 1000)


def encode(type_code, value):
    """The value's bytes at the type's full size, ready to force. Raises
    TypeError for a Python value of the wrong kind and ValueError for one out
    of the type's range."""
    name = type_name(type_code)
    if name is None:
        raise ValueError("type code %d has no value" % type_code)
    _, size, fmt = BASE_TYPES[type_code % 20] if 0 <= type_code <= 59 else BASE_TYPES[16]
    if name == "BOOL":
        if isinstance(value, bool) or (isinstance(value, int) and value in (0, 1)):
            return bytes([1 if value else 0])
        raise TypeError("BOOL takes True or False, not %r" % (value,))
    if name == "STRING":
        if not isinstance(value, str):
            raise TypeError("STRING takes a str, not %r" % (value,))
        try:
            body = value.encode("latin-1")
        except UnicodeEncodeError:
            raise ValueError("STRING holds Latin-1 characters only: %r" % (value,)) from None
        field, capacity = _string_layout(type_code)
        if len(body) > capacity:
            raise ValueError("STRING holds at most %d characters, not %d" % (capacity, len(body)))
        length = len(body).to_bytes(field, "little")
        return length + body + bytes(type_size(type_code) - field - len(body))
    if name in ("TIME", "TOD"):
        if not isinstance(value, datetime.timedelta):
            raise TypeError("%s takes a datetime.timedelta, not %r" % (name, value))
        return _timespec_from_ns(_timedelta_ns(value), repr(value))
    if name in ("DATE", "DT"):
        if not isinstance(value, datetime.datetime):
            raise TypeError("%s takes a datetime.datetime, not %r" % (name, value))
        if value.tzinfo is None:
            value = value.replace(tzinfo=datetime.timezone.utc)
        return _timespec_from_ns(_timedelta_ns(value - _EPOCH), repr(value))
    if name in ("REAL", "LREAL"):
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise TypeError("%s takes a float, not %r" % (name, value))
        try:
            return struct.pack(fmt, float(value))
        except OverflowError:
            raise ValueError("%r is outside the range of %s" % (value, name)) from None
    # The integers and bit strings.
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s takes an int, not %r" % (name, value))
    signed = fmt[-1].islower()
    bits = size * 8
    low, high = (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1) if signed else (0, 2**bits - 1)
    if not low <= value <= high:
        raise ValueError("%d is outside %s's range %d..%d" % (value, name, low, high))
    return struct.pack(fmt, value)


def decode(type_code, data):
    """The Python value of a value's bytes (a STRING may be given as its
    length byte and characters only)."""
    name = type_name(type_code)
    if name is None:
        raise ValueError("type code %d has no value" % type_code)
    _, size, fmt = BASE_TYPES[type_code % 20] if 0 <= type_code <= 59 else BASE_TYPES[16]
    if name == "STRING":
        field, capacity = _string_layout(type_code)
        if field == 1:
            # A length byte above 126 (negative as the runtime's signed
            # length) reads as the 126 characters that a trace then carries
            # (the debugger copies at most 127 bytes), as the host reads it.
            length = max(0, min(data[0], STRING_BODY_SIZE, len(data) - 1))
        else:
            length = max(0, min(int.from_bytes(bytes(data[:2]), "little"), capacity, len(data) - 2))
        return bytes(data[field : field + length]).decode("latin-1")
    if len(data) < size:
        raise ValueError("%s needs %d bytes, got %d" % (name, size, len(data)))
    if name == "BOOL":
        return data[0] != 0
    if name in ("TIME", "TOD"):
        return datetime.timedelta(microseconds=_truncate_to_us(_timespec_ns(data)))
    if name in ("DATE", "DT"):
        return _EPOCH + datetime.timedelta(microseconds=_truncate_to_us(_timespec_ns(data)))
    return struct.unpack(fmt, bytes(data[:size]))[0]


def trace_length(type_code, data, offset):
    """How many bytes the value at `offset` of a trace takes, or None when the
    trace ends too early."""
    if type_code in STRING_CODES:
        if offset >= len(data):
            return None
        return min(data[offset] + 1, 127)
    if long_string_length(type_code):
        if offset + 2 > len(data):
            return None
        length = min(data[offset] | (data[offset + 1] << 8), long_string_length(type_code)) + 2
        return length if offset + length <= len(data) else None
    size = type_size(type_code)
    return size if offset + size <= len(data) else None


# ---- Values of one variable ------------------------------------------------------


class EnumValue(int):
    """The value of a variable of an enumeration type: the integer the
    library stores, with `label`, the name of the enumeration's value it is
    (None for an integer that no label has, which a program can hold only
    by a conversion). It compares equal to that integer and, ignoring case,
    to its label's name: `value == "RUN"`, `value == 10`."""

    def __new__(cls, number, label):
        value = super().__new__(cls, number)
        value.label = label
        return value

    def __eq__(self, other):
        if isinstance(other, str):
            return self.label is not None and other.strip().upper() == self.label.upper()
        return int.__eq__(self, other)

    def __ne__(self, other):
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    __hash__ = int.__hash__

    def __str__(self):
        return self.label if self.label is not None else int.__repr__(self)

    def __repr__(self):
        return "%s(%d)" % (self.label, self) if self.label is not None else int.__repr__(self)


def decode_for(variable, data):
    """The Python value of `variable`'s bytes: as `decode`, and an
    `EnumValue` for a variable of an enumeration type."""
    value = decode(variable.type_code, data)
    if not variable.labels:
        return value
    return EnumValue(value, variable.label_of(value))


def encode_for(variable, value):
    """The bytes of `value` for `variable`, ready to force. A variable of an
    enumeration type takes the name of one of its labels (any case) or the
    integer of one; it refuses other integers, which no value of the type
    has. A value of the wrong kind or out of range names the variable in its
    TypeError or ValueError."""
    try:
        if variable.labels:
            if isinstance(value, str):
                number = variable.value_of_label(value)
                if number is None:
                    raise ValueError("%r is none of the labels %s" % (value, variable.labels_text()))
                value = number
            elif isinstance(value, int) and not isinstance(value, bool):
                if variable.label_of(value) is None:
                    raise ValueError("%d is the value of none of the labels %s" % (value, variable.labels_text()))
                value = int(value)
            else:
                raise TypeError("an enumeration takes a label's name or its integer, not %r" % (value,))
        return encode(variable.type_code, value)
    except (TypeError, ValueError) as e:
        raise type(e)("%s: %s" % (variable.path, e)) from None
