"""Python values to and from the bytes of each IEC type."""

import datetime
import struct

import pytest

from talvane import decode, encode

ms = lambda n: datetime.timedelta(milliseconds=n)  # noqa: E731

# (type code, Python value, bytes, value read back)
ROUND_TRIPS = [
    (15, True, b"\x01", True),
    (15, False, b"\x00", False),
    (2, -128, b"\x80", -128),
    (3, -2, b"\xfe\xff", -2),
    (4, 2**31 - 1, struct.pack("<i", 2**31 - 1), 2**31 - 1),
    (7, 65535, b"\xff\xff", 65535),
    (9, 2**64 - 1, b"\xff" * 8, 2**64 - 1),
    (12, 0xBEEF, b"\xef\xbe", 0xBEEF),
    (0, 1.5, struct.pack("<f", 1.5), 1.5),
    (1, -2e300, struct.pack("<d", -2e300), -2e300),
    (10, ms(100), struct.pack("<ii", 0, 100_000_000), ms(100)),
    (10, ms(1500), struct.pack("<ii", 1, 500_000_000), ms(1500)),
    # Negative durations keep both fields at or below zero.
    (10, ms(-1500), struct.pack("<ii", -1, -500_000_000), ms(-1500)),
    (10, datetime.timedelta(days=1), struct.pack("<ii", 86400, 0), datetime.timedelta(days=1)),
    (30, ms(2), struct.pack("<ii", 0, 2_000_000), ms(2)),  # a reference cell of TIME
    (
        19,
        datetime.datetime(2026, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc),
        struct.pack("<ii", 1767323045, 0),
        datetime.datetime(2026, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc),
    ),
    (16, "", b"\x00" + bytes(126), ""),
    (16, "hé", b"\x02h\xe9" + bytes(124), "hé"),
    (16, "x" * 126, b"\x7e" + b"x" * 126, "x" * 126),
]


@pytest.mark.parametrize("code,value,data,back", ROUND_TRIPS)
def test_round_trip(code, value, data, back):
    assert encode(code, value) == data
    assert decode(code, data) == back


# (type code, value, exception)
REFUSED = [
    (15, 2, TypeError),
    (15, "TRUE", TypeError),
    (2, 128, ValueError),
    (6, -1, ValueError),
    (3, True, TypeError),  # a bool is no INT
    (4, 1.0, TypeError),
    (0, 1e39, ValueError),
    (0, "1.5", TypeError),
    (10, 5, TypeError),
    (10, datetime.timedelta(seconds=2**31), ValueError),
    (16, "x" * 127, ValueError),
    (16, "€", ValueError),
    (16, b"bytes", TypeError),
    (60, 0, ValueError),
]


@pytest.mark.parametrize("code,value,error", REFUSED)
def test_refused(code, value, error):
    with pytest.raises(error):
        encode(code, value)


@pytest.mark.parametrize(
    "data,text",
    [
        (b"\x03abc", "abc"),  # a trace carries the length byte and L characters
        (b"\x05ab", "ab"),  # never past the bytes given
        (b"\xff" + b"x" * 126, "x" * 126),  # a length byte above 126 reads as the 126 characters
        (b"\x7f" + b"y" * 126, "y" * 126),  # never more than 126
    ],
)
def test_string_from_trace_bytes(data, text):
    assert decode(16, data) == text


def test_time_reads_back_rounded_toward_zero_to_the_microsecond():
    assert decode(10, struct.pack("<ii", 0, 1999)) == datetime.timedelta(microseconds=1)
    assert decode(10, struct.pack("<ii", 0, -1999)) == datetime.timedelta(microseconds=-1)
    assert decode(15, b"\x02") is True  # any non-zero byte is TRUE


def test_the_type_table_matches_the_c_headers():
    """The module keeps its own copy of the type table (the library exports
    none); it must say what the C vocabulary says."""
    import os
    import re

    from talvane.values import BASE_TYPES

    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "talvane", "types.h")
    if not os.path.exists(header):
        pytest.skip("not run from a source tree")
    text = open(header).read()
    rows = re.findall(r"XX\((\d+),\s*(\w+),\s*(\w+),\s*(\w+)\)", text)
    assert len(rows) == 20
    for code, name, size, _ in rows:
        size = 127 if size == "STRING_VALUE_SIZE" else int(size)
        assert BASE_TYPES[int(code)][:2] == (name, size), "base code %s" % code


# STRING[300] and STRING[65535]: codes of the library's own, 0x10000 + n for
# a value cell, whose value is a 16-bit length, n characters and a NUL.
LONG_300 = 0x10000 + 300
LONG_MAX = 0x10000 + 65535


@pytest.mark.parametrize("code,text", [(LONG_300, ""), (LONG_300, "z" * 300), (LONG_MAX, "q" * 65535)])
def test_long_string_round_trip(code, text):
    from talvane.values import long_string_length, trace_length, type_size

    data = encode(code, text)
    n = long_string_length(code)
    assert len(data) == type_size(code) == n + 3
    assert data[:2] == len(text).to_bytes(2, "little") and data[2 + len(text)] == 0
    assert decode(code, data) == text
    # A trace carries the length and the characters only.
    assert trace_length(code, data[: 2 + len(text)], 0) == 2 + len(text)
    assert trace_length(code, data[: 1 + len(text)], 0) is None


def test_long_string_limits():
    from talvane.values import long_string_length, traceable, type_size

    with pytest.raises(ValueError):
        encode(LONG_300, "x" * 301)
    assert decode(LONG_300, b"\xff\xff" + b"w" * 301) == "w" * 300  # never past the capacity
    assert traceable(LONG_300) and traceable(0x30000 + 200)  # output reference kind
    assert not traceable(0x10000 + 126) and not traceable(0x40000 + 300) and not traceable(61)
    assert long_string_length(0x10000 + 126) == 0 and type_size(0x10000 + 126) == 0
