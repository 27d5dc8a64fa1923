"""The module's readers against the host's C++ ones, on the fuzzers' corpora
(fuzz/corpus): names files, values, traces and log rings each read by both sides
must give the same result; and every ctypes record and constant of
talvane._abi against the C layouts. The C++ side is the conformance library
of the build tree (tests/python_module/conform), found through
$TALVANE_CONFORM_LIBRARY or beside the library under test."""

import ctypes
import datetime
import os
import struct

import pytest

import talvane
from talvane import _abi, log, names, runtime, values

_HERE = os.path.dirname(os.path.abspath(__file__))


def _conform_path():
    given = os.environ.get("TALVANE_CONFORM_LIBRARY")
    if given:
        return given
    build = os.path.dirname(os.path.abspath(talvane.default_library_path()))
    return os.path.join(build, "tests", "python_module", "libtalvane_conform.so")


def _corpus(name):
    root = os.environ.get("TALVANE_FUZZ_CORPUS") or os.path.join(_HERE, "..", "..", "fuzz", "corpus")
    folder = os.path.join(root, name)
    if not os.path.isdir(folder):
        pytest.skip("no corpus at %s" % folder)
    files = sorted(os.listdir(folder))
    assert files, "the corpus %s is empty" % folder
    found = []
    for f in files:
        with open(os.path.join(folder, f), "rb") as data:
            found.append((f, data.read()))
    return found


@pytest.fixture(scope="module")
def conform():
    path = _conform_path()
    if not os.path.exists(path):
        pytest.skip("the conformance library is not built (%s)" % path)
    dll = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
    c = ctypes
    dll.conform_abi_facts.restype = c.c_char_p
    dll.conform_names.restype = c.c_char_p
    dll.conform_names.argtypes = [c.c_char_p, c.c_size_t]
    dll.conform_value.restype = c.c_char_p
    dll.conform_value.argtypes = [c.c_char_p, c.c_uint32, c.c_char_p, c.c_size_t]
    dll.conform_trace.restype = c.c_char_p
    dll.conform_trace.argtypes = [c.POINTER(c.c_uint32), c.POINTER(c.c_char_p), c.c_size_t, c.c_char_p, c.c_size_t]
    dll.conform_log_load.restype = None
    dll.conform_log_load.argtypes = [c.c_char_p, c.c_size_t]
    dll.conform_log_host_read.restype = c.c_char_p
    return dll


# ---- The binary interface -----------------------------------------------------------


def _facts(conform):
    facts = {}
    for row in conform.conform_abi_facts().decode().splitlines():
        key, value = row.rsplit(" ", 1)
        facts[key] = int(value)
    return facts


def test_constants_match_the_headers(conform):
    facts = _facts(conform)
    assert (facts["TALVANE_LOG_RING_BYTES"], facts["TALVANE_LOG_HEADER_BYTES"]) == (
        _abi.LOG_RING_BYTES, _abi.LOG_HEADER_BYTES)
    assert facts["TALVANE_LOG_MESSAGE_MAX"] == _abi.LOG_MESSAGE_MAX
    assert facts["TALVANE_LOG_MOST_MESSAGES"] == _abi.LOG_MOST_RECORDS
    assert facts["LOG_LEVEL_COUNT"] == len(_abi.LOG_LEVELS)
    assert facts["CYCLE_STATS_BUCKETS"] == _abi.CYCLE_STATS_BUCKETS
    assert facts["FORCE_FLAG"] == _abi.FORCE_FLAG
    assert facts["STRING_BODY_SIZE"] == values.STRING_BODY_SIZE
    assert facts["TYPE_CODE_SKIP"] == values.SKIP_CODE
    # Long strings: the codes that carry their capacity, and their sizes.
    assert (facts["LONG_STRING_CODE_UNIT"], facts["LONG_STRING_MIN_LENGTH"]) == (
        values.LONG_STRING_UNIT, values.LONG_STRING_MIN)
    longest = facts["LONG_STRING_MAX_LENGTH"]
    assert values.long_string_length(values.LONG_STRING_UNIT + longest) == longest
    assert values.long_string_length(values.LONG_STRING_UNIT + longest + 1) == 0
    assert values.type_size(values.LONG_STRING_UNIT + 300) == facts["LONG_STRING_VALUE_SIZE(300)"]
    assert values.long_string_length(facts["TYPE_CODE_LONG_STRING(2, 300)"]) == 300


def test_type_table_matches_the_headers(conform):
    facts = _facts(conform)
    rows = {int(k.split()[1]): (k.split()[2], v) for k, v in facts.items() if k.startswith("type ")}
    assert rows == {code: (name, size) for code, (name, size, _) in values.BASE_TYPES.items()}


@pytest.mark.parametrize("name", sorted(_abi.RECORDS))
def test_record_layout_matches_the_c_one(conform, name):
    facts = _facts(conform)
    record = _abi.RECORDS[name]
    assert ctypes.sizeof(record) == facts["sizeof " + name]
    fields = [f[0] for f in record._fields_]
    c_fields = sorted(k.split(".", 1)[1] for k in facts if k.startswith("offsetof %s." % name))
    assert sorted(fields) == c_fields, "the record has the C record's fields, no more, no fewer"
    for field in fields:
        assert getattr(record, field).offset == facts["offsetof %s.%s" % (name, field)], field


# ---- Names files ----------------------------------------------------------------------


def _table_text(table):
    return "".join("%d|%s|%s|%d|%d|%d|%s labels=%s\n" % (v.index, v.path, v.iec_type, v.type_code, v.size,
                                                       v.retained, v.location, v.labels_text()) for v in table)


def _as_names_file(table):
    # Every column the host reads; a skip entry's empty IEC type given one.
    return "index,path,iec_type,type_code,size,retain,location,labels\n" + "".join(
        "%d,%s,%s,%d,%d,%d,%s,%s\n" % (v.index, v.path, v.iec_type or "SKIP", v.type_code, v.size, v.retained,
                                      v.location, v.labels_text()) for v in table)


def _names_mismatch(conform, data):
    """Why the two readings of a names file differ, or None. The module's
    deliberate differences (see talvane.names.parse_names) are checked, not
    waived: where the host takes a file whose indexes leave entries out,
    the module must refuse it at the first such index; where the module
    takes a skip entry with no IEC type, the host must read the same table
    once the entry has one."""
    host = conform.conform_names(data, len(data)).decode("latin-1")
    try:
        table = names.parse_names(data.decode("latin-1"))
        mine = _table_text(table)
    except names.NamesError as e:
        table, mine, refusal = None, "refused", str(e)
    if mine == host:
        return None
    if table is None and host != "refused":
        indexes = [int(row.split("|", 1)[0]) for row in host.splitlines()]
        gap = next((k for k, index in enumerate(indexes) if index != k), None)
        if gap is not None and "index %d out of order (expected %d)" % (indexes[gap], gap) in refusal:
            return None
        return "the host reads the file, the module refuses it: %s" % refusal
    if table is not None and host == "refused" and any(v.iec_type == "" for v in table):
        text = _as_names_file(table).encode("latin-1")
        again = conform.conform_names(text, len(text)).decode("latin-1")
        if again == _table_text(table).replace("||", "|SKIP|"):
            return None
    return "host:\n%s\nmodule:\n%s" % (host, mine)


def test_names_files_read_alike(conform):
    found = {name: _names_mismatch(conform, data) for name, data in _corpus("names_file")}
    assert {name: why for name, why in found.items() if why} == {}


@pytest.mark.parametrize(
    "text",
    [
        "index,path,iec_type,type_code,size\n0, P.A,BOOL,15,1\n",  # a blank inside a field
        "index,path,iec_type,type_code,size\n+0,P.A,BOOL,15,1\n1,P..B,BOOL,15,1\n",
        "index,path,iec_type,type_code,size\n0,P.A,bool,15,1\n1,P.B,BO OL,15,1\n",
        "index,path,iec_type,type_code,size\n0,P.A,BOOL,15,01\n1,P.B,TIME,60,3\n",
        "\n\nindex,path,iec_type,type_code,size\r\n0,P.A,BOOL,15,1\r\n",
        "index,path,iec_type,type_code,size\n0,P.A,BOOL,4294967296,0\n",
    ],
)
def test_names_edge_cases_read_alike(conform, text):
    assert _names_mismatch(conform, text.encode("latin-1")) is None


_QUOTED_HEADER = "index,path,iec_type,type_code,size,retain,location\n"
# (a names file with quoted fields, the paths the module reads, None when it
# refuses the file)
_QUOTED = [
    ('0,"P.M[1,2]",DINT,4,4,0,\n1,P.A[3],INT,3,2,1,%MW4\n', ["P.M[1,2]", "P.A[3]"]),  # as the compiler writes
    ('0,P.A,"BOOL",15,1,0,\n', ["P.A"]),
    ('0,"P.A"B,BOOL,15,1,0,\n', None),  # text after the closing quote
    ('0,"P.A,BOOL,15,1,0,\n', None),  # not closed
    ('0,"P.""A",BOOL,15,1,0,\n', None),  # a quote in a path, refused as the host refuses one
]


@pytest.mark.parametrize("rows,paths", _QUOTED)
def test_quoted_fields(conform, rows, paths):
    text = _QUOTED_HEADER + rows
    if paths is None:
        with pytest.raises(names.NamesError):
            names.parse_names(text)
    else:
        assert [v.path for v in names.parse_names(text)] == paths
    # A host whose names reader predates CSV quotes refuses the compiler's
    # matrix element; once it reads them, it must read all of these alike.
    matrix = (_QUOTED_HEADER + _QUOTED[0][0]).encode()
    if conform.conform_names(matrix, len(matrix)) != b"refused":
        assert _names_mismatch(conform, text.encode("latin-1")) is None


# ---- Values ----------------------------------------------------------------------------


def _ns(data):
    seconds, nanoseconds = struct.unpack("<ii", data[:8])
    return seconds * 1_000_000_000 + nanoseconds


def _toward_zero_us(ns):
    return int(ns / 1000) if ns >= 0 else -((-ns) // 1000)


def _value_mismatch(conform, code, data):
    """Why the module's reading of a value's bytes differs from the host's,
    or None. Both read the bytes and write them back: the host through its
    printed form, the module through its Python value; the bytes must be the
    same, except that the module keeps a TIME to the microsecond (toward
    zero)."""
    name = values.type_name(code)
    host = conform.conform_value(name.encode(), code, data, len(data)).decode("latin-1")
    if host == "opaque":
        return None
    host_bytes = host.split(" ", 1)[0]
    if host_bytes == "refused":
        return "the host does not read back its own %s" % host
    value = values.decode(code, data)
    mine = values.encode(code, value)
    if name in ("TIME", "TOD"):
        us = (value.days * 86_400 + value.seconds) * 1_000_000 + value.microseconds
        if us == _toward_zero_us(_ns(bytes.fromhex(host_bytes))):
            return None
    elif mine.hex() == host_bytes:
        return None
    return "%s %s: host %s, module %r (%s)" % (name, data.hex(), host, value, mine.hex())


# Long strings of the smallest, a middle and the largest capacity (value
# cells).
_LONG_STRING_CODES = [values.LONG_STRING_UNIT + n for n in (values.LONG_STRING_MIN, 300, values.LONG_STRING_UNIT - 1)]


def test_values_read_alike(conform):
    """Every value type over the bytes of the values and trace corpora (each
    file's first and last bytes at the type's size; a long string's value
    the file's bytes repeated to its size)."""
    mismatches = []
    checked = 0
    for corpus in ("values", "trace_decode"):
        for file_name, data in _corpus(corpus):
            cases = []
            for code, (_, size, _) in values.BASE_TYPES.items():
                cases += [(code, (chunk + bytes(size))[:size]) for chunk in (data[:size], data[-size:])]
            for code in _LONG_STRING_CODES:
                size = values.type_size(code)
                cases.append((code, (data * (size // max(len(data), 1) + 1))[:size] or bytes(size)))
            for code, value in cases:
                why = _value_mismatch(conform, code, value)
                checked += 1
                if why:
                    mismatches.append("%s/%s: %s" % (corpus, file_name, why))
    assert mismatches == []
    assert checked > 1000


@pytest.mark.parametrize(
    "code,data",
    [
        (16, b"\x7f" + b"y" * 126),  # a length past the body: 126 characters
        (16, b"\x90" + b"z" * 126),  # a negative length (see _value_mismatch)
        (15, b"\x02"),  # a BOOL of 2 reads TRUE and writes back as 1
        (0, struct.pack("<I", 0x7FC00001)),  # a NaN with a payload
        (1, struct.pack("<d", -0.0)),
        (10, struct.pack("<ii", 1, -1)),  # a TIME whose halves disagree in sign
        (10, struct.pack("<ii", -5, 1_999_999_999)),  # not normalised
    ],
)
def test_value_edge_cases_read_alike(conform, code, data):
    assert _value_mismatch(conform, code, data) is None


# ---- Traces --------------------------------------------------------------------------------

# The codes a trace's layout is made of: every value type, a reference kind's
# code, and long strings.
_TRACE_CODES = sorted(values.BASE_TYPES) + [23, 36, 56] + _LONG_STRING_CODES[:2]


def _trace_mismatch(conform, codes, data):
    """Why the module splits a trace made with one entry of each code
    otherwise than the host does, or None: both must take or refuse it
    alike, and give each entry the same bytes."""
    layout = [names.Variable(i, "P.V%d" % i, values.type_name(c), c, values.type_size(c))
              for i, c in enumerate(codes)]
    c_codes = (ctypes.c_uint32 * len(codes))(*codes)
    c_types = (ctypes.c_char_p * len(codes))(*(v.iec_type.encode() for v in layout))
    host = conform.conform_trace(c_codes, c_types, len(codes), data, len(data)).decode()
    mine = runtime.decode_trace(layout, data)
    if host == "refused" or mine is None:
        return None if host == "refused" and mine is None else "host %s, module %r" % (host[:60], mine)
    theirs = {v.path: values.decode(v.type_code, bytes.fromhex(h) if h != "-" else b"")
              for v, h in zip(layout, host.splitlines())}
    return None if theirs == mine else "host %r, module %r" % (theirs, mine)


def test_traces_split_alike(conform):
    """Each file of the trace and values corpora as a trace: its first byte
    says how many entries (1 to 8), the next ones their codes, the rest is
    the trace; and the same rest against a layout of STRINGs only, whose
    length bytes decide where each value ends."""
    mismatches = []
    decoded = 0
    for corpus in ("trace_decode", "values"):
        for file_name, data in _corpus(corpus):
            count = 1 + (data[0] % 8 if data else 0)
            codes = [_TRACE_CODES[b % len(_TRACE_CODES)] for b in data[1 : 1 + count]] or [15]
            rest = data[1 + len(codes):]
            for layout in (codes, [16] * count):
                why = _trace_mismatch(conform, layout, rest)
                if why:
                    mismatches.append("%s/%s: %s" % (corpus, file_name, why))
                elif runtime.decode_trace([names.Variable(i, "P.V%d" % i, values.type_name(c), c, values.type_size(c))
                                           for i, c in enumerate(layout)], rest) is not None:
                    decoded += 1
    assert mismatches == []
    assert decoded > 0, "some of the corpus decodes"


@pytest.mark.parametrize(
    "codes,data",
    [
        ([16, 15], b"\x02ab\x01"),
        ([16], b"\xff" + b"x" * 126),  # the length byte says more than a STRING holds: 127 bytes
        ([16], b"\x03ab"),  # ends early
        ([_LONG_STRING_CODES[1]], (5).to_bytes(2, "little") + b"hello"),
        ([_LONG_STRING_CODES[1]], (400).to_bytes(2, "little") + b"y" * 300),  # no more than its 300
        ([10, 4], bytes(12)),
        ([10, 4], bytes(11)),
    ],
)
def test_trace_edge_cases_split_alike(conform, codes, data):
    assert _trace_mismatch(conform, codes, data) is None


# ---- Log rings ---------------------------------------------------------------------------


class _ConformExports:
    """The conformance library's log calls, as a `Library` binds them."""

    def __init__(self, dll):
        _abi.bind(dll, "the conformance library", self)


_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def _host_records(conform):
    records, lost = [], None
    for row in conform.conform_log_host_read().decode().splitlines():
        fields = row.split()
        if fields[0] == "lost":
            lost = int(fields[1])
            continue
        level, index, tick, sec, nsec = (int(f) for f in fields[:5])
        body = b"" if fields[5] == "-" else bytes.fromhex(fields[5])
        when = sec * 1_000_000 + nsec // 1000  # as the module floors nanoseconds
        records.append((level, index, tick, when, body.decode("utf-8", "replace")))
    return records, lost


def _module_records(exports):
    reader = log.LogReader(exports)
    got = reader.read(final=False) + reader.read(final=True)
    records = []
    for r in got:
        delta = r.time - _EPOCH
        when = (delta.days * 86_400 + delta.seconds) * 1_000_000 + delta.microseconds
        records.append((r.level, r.index, r.tick, when, r.text))
    return records, reader.lost


def test_log_rings_read_alike(conform):
    """Each file of the corpora sets the four rings (written message by
    message, or laid down raw; see conform_log_load), and both readers read
    them: a poll while writes may be in progress, then a final one. They
    must hand on the same records and count the same ones lost."""
    exports = _ConformExports(conform)
    mismatches = []
    records = lost = 0
    for corpus in ("log_reader", "values", "names_file"):
        for file_name, data in _corpus(corpus):
            conform.conform_log_load(data, len(data))
            host = _host_records(conform)
            mine = _module_records(exports)
            records += len(host[0])
            lost += host[1]
            if mine != host:
                mismatches.append("%s/%s: host %d records, %d lost; module %d records, %d lost"
                                  % (corpus, file_name, len(host[0]), host[1], len(mine[0]), mine[1]))
    assert mismatches == []
    assert records > 1000 and lost > 0, "the corpora give records to read and records lost"
