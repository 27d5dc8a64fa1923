"""The names file that ships beside an application library.

For lib<NAME>.so it is <NAME>.variables.csv in the same directory: a header
``index,path,iec_type,type_code,size,retain,location`` and one line per entry
of the library's variable table, since the library exports no description of
it. ``retain`` is 1 for a variable that the library saves to its retain file,
else 0; ``location`` is the address the variable is declared at (``%QX0.0``,
``%IW3``, ``%MD2``), empty for one that is not located. Files of older builds
end at ``retain`` (no variable is located) or at ``size`` (nothing counts as
retained either); they still load.

A name is a full path (``RES0.INSTANCE0.BELL_OUT``) or any end of one that
starts at a component and names one variable only (``BELL_OUT``,
``OFF_TMR1.Q``). Names ignore case, as IEC names do.
"""

import csv
import os
import re
from dataclasses import dataclass

from . import values

HEADER = ["index", "path", "iec_type", "type_code", "size", "retain", "location"]
HEADER_WITH_LABELS = HEADER + ["labels"]  # newer builds
HEADER_WITHOUT_LOCATION = HEADER[:6]  # older builds
HEADER_WITHOUT_RETAIN = HEADER[:5]
_HEADERS = (HEADER_WITH_LABELS, HEADER, HEADER_WITHOUT_LOCATION, HEADER_WITHOUT_RETAIN)

# A label: an IEC identifier, then = and a decimal integer.
_LABEL = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)=([+-]?[0-9]+)")
# Base codes (type code modulo 20) of the integer types an enumeration is
# stored as.
_INTEGER_BASES = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}

# A location: the area (I, Q, M), then a bit a.b (bit 0 to 7) or a byte,
# word, double or long word n; one spelling each (no leading zeros).
_LOCATION = re.compile(r"%[IQM](?:X(0|[1-9][0-9]{0,6})\.[0-7]|[BWDL](0|[1-9][0-9]{0,6}))$")
_LOCATION_SIZES = {"B": 1, "W": 2, "D": 4, "L": 8}
_NUMBER_TYPES = {"SINT", "INT", "DINT", "LINT", "USINT", "UINT", "UDINT", "ULINT", "BYTE", "WORD", "DWORD",
                 "LWORD", "REAL", "LREAL"}


def _location_misfit(location, iec_type, size):
    """Why a variable of this type cannot sit at the location, or None."""
    m = _LOCATION.match(location)
    if not m or int(m.group(1) or m.group(2)) > 1 << 20:
        return "bad location %r (such as %%IX0.0, %%QW3, %%MD2)" % location
    if location[2] == "X":
        return None if iec_type.upper() == "BOOL" else "%s is a bit and holds a BOOL, not a %s" % (location, iec_type)
    if iec_type.upper() not in _NUMBER_TYPES or size != _LOCATION_SIZES[location[2]]:
        return "%s holds %d bytes of a number, not a %s" % (location, _LOCATION_SIZES[location[2]], iec_type)
    return None


class NamesError(Exception):
    """A names file that is missing, malformed, or does not belong to the
    library; or a name that is unknown or ambiguous."""


@dataclass(frozen=True)
class Variable:
    """One entry of the variable table, as the names file describes it."""

    index: int  # the table index the debugger calls take
    path: str  # RES0.INSTANCE0.BELL0.OFF_TMR1.IN
    iec_type: str  # BOOL, TIME, SINT, STRING, ...
    type_code: int  # kind * 20 + base code; 60 = skip
    size: int  # the value's size in bytes
    retained: bool = False  # saved to and restored from the retain file
    location: str = ""  # the address it is declared at (%QX0.0), or ""
    labels: tuple = ()  # an enumeration's (NAME, value) pairs, in file order; () for other types

    def label_of(self, value):
        """The name of the label whose value is `value`, or None (the first
        such label, should two share a value)."""
        for name, number in self.labels:
            if number == value:
                return name
        return None

    def value_of_label(self, name):
        """The value of the label `name` (any case), or None."""
        wanted = name.strip().upper()
        for label, number in self.labels:
            if label.upper() == wanted:
                return number
        return None

    def labels_text(self):
        """The labels as the names file writes them: IDLE=0;RUN=10."""
        return ";".join("%s=%d" % pair for pair in self.labels)

    @property
    def traceable(self):
        """Whether the debugger can trace and force it (not a skip entry)."""
        return values.traceable(self.type_code)


def names_file_for(library_path):
    """<dir>/<NAME>.variables.csv for <dir>/lib<NAME>.so."""
    directory, file_name = os.path.split(library_path)
    stem = file_name.split(".so")[0] if ".so" in file_name else os.path.splitext(file_name)[0]
    if stem.startswith("lib"):
        stem = stem[3:]
    return os.path.join(directory, stem + ".variables.csv")


def _valid_path(path):
    """A path as the host takes it: printable ASCII without blanks or double
    quotes, its components joined by single dots."""
    if not path or path[0] == "." or path[-1] == "." or ".." in path:
        return False
    return all(0x20 < ord(c) < 0x7F and c != '"' for c in path)


_TYPE_NAME = re.compile(r"[A-Za-z0-9_]+")
# A number field: an optional sign and decimal digits, nothing else (no
# blanks, no digit separators), as the host reads it.
_NUMBER = re.compile(r"[+-]?[0-9]+")
_UINT32_MAX = 2**32 - 1


def _number(text):
    """The field's value when it is a number of 0 to 2**32 - 1, else None."""
    if not _NUMBER.fullmatch(text):
        return None
    value = int(text)
    return value if 0 <= value <= _UINT32_MAX else None


def _lines(text):
    """(line number, fields) of each line that is not blank, split as the
    host splits them (at LF, one CR before it dropped); a field may be
    quoted as CSV quotes it (M[1,2])."""
    for number, line in enumerate(text.split("\n"), start=1):
        if line.endswith("\r"):
            line = line[:-1]
        if not line.strip(" \t\r\n"):
            continue
        try:
            # strict: a quoted field must close, and nothing may follow its
            # closing quote but the separator.
            fields = next(csv.reader([line], strict=True), [])
        except csv.Error as e:
            raise NamesError("line %d: %s" % (number, e)) from None
        yield number, line, fields


def parse_names(text, source="names file"):
    """The `Variable`s of a names file's text; `source` names it in errors.

    The rules are the host's (host/names.cpp), which a test checks on the
    fuzzers' corpus, with two deliberate differences: each line's index must
    be its entry's position (0, 1, 2 ...; the module binds entries by
    position, where the host also takes a file that leaves some out), and a
    skip entry (type code above 59) may leave its IEC type empty."""
    lines = _lines(text)
    first = next(lines, None)
    header = first[1] if first is not None else None
    if header not in [",".join(h) for h in _HEADERS]:
        raise NamesError("%s: the first line must be %s (or, from an older build, %s)"
                         % (source, ",".join(HEADER_WITH_LABELS), " or ".join(",".join(h) for h in _HEADERS[1:])))
    columns = header.count(",") + 1
    table = []
    for line_number, _, row in lines:
        where = "%s, line %d" % (source, line_number)
        if len(row) != columns:
            raise NamesError("%s: %d fields expected, as the header has, found %d" % (where, columns, len(row)))
        retained = False
        if columns >= 6:
            if row[5] not in ("0", "1"):
                raise NamesError("%s: the retain mark must be 1 or 0, found %r" % (where, row[5]))
            retained = row[5] == "1"
        index, type_code, size = _number(row[0]), _number(row[3]), _number(row[4])
        if index is None or type_code is None or size is None:
            raise NamesError("%s: index, type_code and size must be numbers (0 to %d)" % (where, _UINT32_MAX))
        if index != len(table):
            raise NamesError("%s: index %d out of order (expected %d)" % (where, index, len(table)))
        if values.traceable(type_code) and size != values.type_size(type_code):
            raise NamesError("%s: size %d does not match type code %d" % (where, size, type_code))
        path = row[1]
        if not path:
            raise NamesError("%s: empty path" % where)
        if not _valid_path(path):
            raise NamesError("%s: bad path %r (printable, no blanks or quotes, components joined by dots)"
                             % (where, path))
        iec_type = row[2].upper()
        if not _TYPE_NAME.fullmatch(iec_type) and not (iec_type == "" and not values.traceable(type_code)):
            raise NamesError("%s: %s: bad type name %r" % (where, path, row[2]))
        location = row[6] if columns >= 7 else ""
        if location:
            misfit = _location_misfit(location, iec_type, size)
            if misfit is not None:
                raise NamesError("%s: %s: %s" % (where, path, misfit))
        labels = _parse_labels(row[7], iec_type, type_code, source, line_number, path) if columns >= 8 else ()
        table.append(Variable(index, path, iec_type, type_code, size, retained, location, labels))
    return table


def _parse_labels(text, iec_type, type_code, source, line_number, path):
    """The (NAME, value) pairs of a labels field; () when it is empty. An
    enumeration is stored as an integer: its IEC type and its type code must
    both say the same integer type."""
    if not text:
        return ()
    where = "%s, line %d: %s" % (source, line_number, path)
    if not (0 <= type_code <= 59 and type_code % 20 in _INTEGER_BASES and values.type_name(type_code) == iec_type):
        raise NamesError("%s: labels given for a %s, which is no integer type" % (where, iec_type or "skip entry"))
    pairs = []
    seen = set()
    for part in text.split(";"):
        m = _LABEL.fullmatch(part)
        if not m:
            raise NamesError("%s: bad label %r (such as RUN=10)" % (where, part))
        name, number = m.group(1), int(m.group(2))
        if name.upper() in seen:
            raise NamesError("%s: label %s given twice" % (where, name))
        try:
            values.encode(type_code, number)
        except ValueError:
            raise NamesError("%s: label %s=%d is outside the range of %s"
                             % (where, name, number, values.type_name(type_code))) from None
        seen.add(name.upper())
        pairs.append((name, number))
    return tuple(pairs)


def load_names(path):
    """The `Variable`s of the names file at `path` (NamesError when it cannot
    be read or is malformed)."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise NamesError("cannot read the names file %s: %s" % (path, e.strerror)) from None
    except UnicodeDecodeError as e:
        raise NamesError(
            "the names file %s is not UTF-8: byte 0x%02x at offset %d" % (path, e.object[e.start], e.start)
        ) from None
    return parse_names(text, path)


def find(table, name):
    """The entry that `name` means. An exact full path wins; otherwise the
    name must be the end of exactly one path, cut at a component."""
    if not isinstance(name, str):
        raise TypeError("a variable name must be a str, not %r" % (name,))
    wanted = name.strip().upper()
    if not wanted:
        raise NamesError("empty variable name")
    for entry in table:
        if entry.path.upper() == wanted:
            return entry
    suffix = "." + wanted
    matches = [e for e in table if e.path.upper().endswith(suffix)]
    if len(matches) == 1:
        return matches[0]
    if not matches:
        raise NamesError("unknown variable %r" % name)
    listed = ", ".join(e.path for e in matches[:8]) + (", ..." if len(matches) > 8 else "")
    raise NamesError("ambiguous variable %r: %s" % (name, listed))


def short_names(table):
    """The shortest name of each entry, in table order, as the talvane host
    labels them: the shortest end of its path, cut at a component, that
    `find` resolves to that entry (the full path when no end does)."""
    full = {}
    ends = {}
    for entry in table:
        path = entry.path.upper()
        full.setdefault(path, entry.index)
        parts = path.split(".")
        for k in range(len(parts)):
            end = ".".join(parts[k:])
            ends[end] = ends.get(end, 0) + 1
    names = []
    for entry in table:
        parts = entry.path.split(".")
        chosen = entry.path
        for k in range(len(parts) - 1, -1, -1):
            end = ".".join(parts[k:])
            key = end.upper()
            if (full[key] == entry.index) if key in full else ends[key] == 1:
                chosen = end
                break
        names.append(chosen)
    return names
