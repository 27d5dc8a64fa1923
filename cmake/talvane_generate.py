#!/usr/bin/env python3
"""Generates an application's variable declarations from its one declaration.

An application declares its function blocks, its program and its
configuration once, in a declaration file written in the declaration part of
Structured Text (see README, "Your own program"). From it this generator
writes, at build time:

  - a C header: the packed instance records, the init and body prototypes,
    the program instance and the task flag;
  - a C++ source: the init functions, the configuration and resource entry
    points, the compiled tick, the variable table dbgvardsc in init order,
    the trace buffer debug_buffer sized to the table, and compile-time checks
    of every record layout (also of the library blocks' hand-written records)
    and of the type vocabulary;
  - the names file: index,path,iec_type,type_code,size,retain,location for
    each table entry (retain 1 when the init gives the entry's cell
    RETAIN_FLAG; location the address a variable is declared AT, %QX0.0, or
    empty).

All three come from the same parsed declaration, so the table, the buffer
size and the names file cannot disagree. The application writes only the
body functions.

Usage:
  talvane_generate.py DECLARATION --types talvane/types.h [--library FILE]... --header OUT.h
                      --include NAME --source OUT.cpp --names OUT.csv
--include is the name under which the application's code includes the
header. Blocks declared in a --library file are the library's own: their
records and functions exist already and only their layout is checked.
"""

import argparse
import ast
import re
import sys

# The elementary types an application can declare: every row of the type
# table TALVANE_TYPE_MAP in talvane/types.h (base code, IEC name, size, class)
# whose values have a cell record there (BoolCell, IntCell, ...). Read from
# the header at each run, so that the generator, the runtime, the debugger
# and the hosts share one vocabulary. Filled by read_type_table:
#   name: (base code, size, cell record, value type, class)
TYPES = {}


def _evaluate(expression, defines, where):
    """An integer constant expression of the header: numbers, names defined
    by #define, + - * and parentheses."""

    def value(node):
        if isinstance(node, ast.Expression):
            return value(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.Name) and node.id in defines:
            return _evaluate(defines[node.id], defines, where)
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult)):
            left, right = value(node.left), value(node.right)
            return left + right if isinstance(node.op, ast.Add) else left - right if isinstance(
                node.op, ast.Sub) else left * right
        raise DeclarationError(f"{where}: cannot evaluate {expression!r}")

    text = re.sub(r"(?<=\d)u\b", "", expression.strip())
    try:
        return value(ast.parse(text, mode="eval"))
    except SyntaxError:
        raise DeclarationError(f"{where}: cannot evaluate {expression!r}") from None


def read_type_table(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    defines = dict(re.findall(r"^#define\s+([A-Z_][A-Z0-9_]*)\s+([^\n]+?)\s*$", text, flags=re.M))
    m = re.search(r"#define\s+TALVANE_TYPE_MAP\(XX\)((?:[^\n]*\\\n)*[^\n]*)", text)
    if not m:
        raise DeclarationError(f"{path}: no TALVANE_TYPE_MAP")
    cells = {name.lower(): name + "Cell" for name in re.findall(r"typedef struct (\w+)Cell\b", text)}
    for code, name, size, kind in re.findall(r"XX\(\s*(\d+)\s*,\s*(\w+)\s*,\s*([^,]+?)\s*,\s*(\w+)\s*\)",
                                             m.group(1)):
        if name.lower() in cells:
            TYPES[name] = (int(code), _evaluate(size, defines, path), cells[name.lower()], "IEC_" + name, kind)
    if not TYPES:
        raise DeclarationError(f"{path}: no type of TALVANE_TYPE_MAP has a cell record")


def integer_range(type_name):
    code, size, cell, value_type, kind = TYPES[type_name]
    bits = 8 * size
    return (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1) if kind == "SIGNED" else (0, 2**bits - 1)




class DeclarationError(Exception):
    pass


class Variable:
    def __init__(self, name, type_name, section, retain, initial, line, location=""):
        self.location = location
        self.name = name
        self.type_name = type_name
        self.section = section
        self.retain = retain
        self.initial = initial
        self.line = line


class Block:
    """A function block or program type: its variables in storage order."""

    def __init__(self, kind, name, library, where):
        self.kind = kind  # "FUNCTION_BLOCK" or "PROGRAM"
        self.name = name
        self.library = library
        self.where = where
        self.variables = []
        self.init_order = None

    def variable(self, name):
        for v in self.variables:
            if v.name == name:
                return v
        return None


class Configuration:
    def __init__(self):
        self.name = None
        self.resource = None
        self.task = None
        self.interval_ns = None
        self.instance = None
        self.program = None


# ---- Reading the declaration ------------------------------------------------

TOKEN = re.compile(
    r"""\s*(?:
        (?P<string>'(?:[^'$]|\$.)*')
      | (?P<time>(?:T|TIME)\#-?[0-9A-Za-z_.]+)
      | (?P<location>%[A-Za-z0-9_.*]+)
      | (?P<number>[+-]?(?:2|8|16)\#[0-9A-Fa-f_]+|[+-]?[0-9][0-9_]*(?:\.[0-9_]+)?(?:[eE][+-]?[0-9]+)?)
      | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
      | (?P<punct>:=|[:;,()])
    )""",
    re.VERBOSE,
)


def tokenize(text, filename):
    """Tokens as (kind, text, line); comments (* *) and // are dropped."""
    text = re.sub(r"\(\*.*?\*\)", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    tokens = []
    for number, line in enumerate(text.split("\n"), start=1):
        pos = 0
        while pos < len(line):
            if line[pos:].strip() == "":
                break
            m = TOKEN.match(line, pos)
            if not m or m.end() == pos:
                raise DeclarationError(f"{filename}:{number}: cannot read {line[pos:].strip()!r}")
            kind = m.lastgroup
            tokens.append((kind, m.group(kind), number))
            pos = m.end()
    return tokens


class Reader:
    def __init__(self, tokens, filename):
        self.tokens = tokens
        self.pos = 0
        self.filename = filename

    def where(self):
        line = self.tokens[self.pos][2] if self.pos < len(self.tokens) else (self.tokens[-1][2] if self.tokens else 0)
        return f"{self.filename}:{line}"

    def peek(self):
        return self.tokens[self.pos][1] if self.pos < len(self.tokens) else None

    def peek_upper(self):
        p = self.peek()
        return p.upper() if p is not None else None

    def next(self):
        if self.pos >= len(self.tokens):
            raise DeclarationError(f"{self.where()}: unexpected end of the declaration")
        token = self.tokens[self.pos]
        self.pos += 1
        return token

    def expect(self, text):
        kind, value, line = self.next()
        if value.upper() != text:
            raise DeclarationError(f"{self.filename}:{line}: expected {text}, found {value!r}")

    def name(self):
        kind, value, line = self.next()
        if kind != "name":
            raise DeclarationError(f"{self.filename}:{line}: expected a name, found {value!r}")
        return value


KEYWORDS = {"FUNCTION_BLOCK", "PROGRAM", "VAR", "VAR_INPUT", "VAR_OUTPUT", "END_VAR", "RETAIN",
            "END_FUNCTION_BLOCK", "END_PROGRAM", "CONFIGURATION", "RESOURCE", "TASK", "WITH",
            "END_RESOURCE", "END_CONFIGURATION", "INIT_ORDER", "INTERVAL", "EN", "ENO"}


def read_block(r, kind, library):
    where = r.where()
    name = r.name()
    block = Block(kind, name, library, where)
    if kind == "FUNCTION_BLOCK":
        block.variables.append(Variable("EN", "BOOL", "VAR_INPUT", False, "TRUE", where))
        block.variables.append(Variable("ENO", "BOOL", "VAR_OUTPUT", False, "TRUE", where))
    end = "END_" + kind
    while r.peek_upper() != end:
        word = r.peek_upper()
        if word in ("VAR", "VAR_INPUT", "VAR_OUTPUT"):
            r.next()
            retain = False
            if r.peek_upper() == "RETAIN":
                r.next()
                retain = True
            while r.peek_upper() != "END_VAR":
                vwhere = r.where()
                vname = r.name()
                if vname.upper() in KEYWORDS:
                    raise DeclarationError(f"{vwhere}: {vname} is a reserved word")
                location = ""
                if r.peek_upper() == "AT":
                    r.next()
                    kind, location, _ = r.next()
                    if kind != "location":
                        raise DeclarationError(f"{vwhere}: expected a location after AT, found {location!r}")
                    location = location.upper()
                r.expect(":")
                tname = r.name().upper()
                initial = None
                if r.peek() == ":=":
                    r.next()
                    initial = r.next()[1]
                r.expect(";")
                if block.variable(vname) is not None:
                    raise DeclarationError(f"{vwhere}: {vname} is declared twice in {name}")
                block.variables.append(Variable(vname, tname, word, retain, initial, vwhere, location))
            r.expect("END_VAR")
        elif word == "INIT_ORDER":
            r.next()
            order = [r.name()]
            while r.peek() == ",":
                r.next()
                order.append(r.name())
            r.expect(";")
            block.init_order = order
        else:
            raise DeclarationError(f"{r.where()}: expected VAR, VAR_INPUT, VAR_OUTPUT, INIT_ORDER or {end}")
    r.expect(end)
    return block


def read_configuration(r, config):
    config.name = r.name()
    r.expect("RESOURCE")
    config.resource = r.name()
    r.expect("TASK")
    config.task = r.name()
    r.expect("(")
    r.expect("INTERVAL")
    r.expect(":=")
    kind, literal, line = r.next()
    if kind != "time":
        raise DeclarationError(f"{r.filename}:{line}: the task's INTERVAL must be a TIME literal")
    seconds, nanoseconds = parse_time(literal, f"{r.filename}:{line}")
    config.interval_ns = seconds * 1_000_000_000 + nanoseconds
    if config.interval_ns <= 0:
        raise DeclarationError(f"{r.filename}:{line}: the task's INTERVAL must be positive")
    r.expect(")")
    r.expect(";")
    r.expect("PROGRAM")
    config.instance = r.name()
    r.expect("WITH")
    if r.name() != config.task:
        raise DeclarationError(f"{r.where()}: the program instance must run with task {config.task}")
    r.expect(":")
    config.program = r.name()
    r.expect(";")
    r.expect("END_RESOURCE")
    r.expect("END_CONFIGURATION")


def read_file(path, library, blocks, config):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    r = Reader(tokenize(text, path), path)
    while r.peek() is not None:
        word = r.peek_upper()
        if word in ("FUNCTION_BLOCK", "PROGRAM"):
            r.next()
            block = read_block(r, word, library)
            if block.name in blocks:
                raise DeclarationError(f"{block.where}: {block.name} is declared twice")
            if block.name.upper() in TYPES:
                raise DeclarationError(f"{block.where}: {block.name} is an elementary type")
            blocks[block.name] = block
        elif word == "CONFIGURATION" and not library:
            r.next()
            if config.name is not None:
                raise DeclarationError(f"{r.where()}: a second CONFIGURATION")
            read_configuration(r, config)
        else:
            raise DeclarationError(f"{r.where()}: expected FUNCTION_BLOCK, PROGRAM or CONFIGURATION")


# ---- Literals -----------------------------------------------------------------

TIME_UNITS = [("d", 86_400 * 10**9), ("h", 3_600 * 10**9), ("m", 60 * 10**9), ("s", 10**9),
              ("ms", 10**6), ("us", 10**3), ("ns", 1)]


def parse_time(literal, where):
    """A TIME literal as normalised (seconds, nanoseconds)."""
    body = literal.split("#", 1)[1].replace("_", "").lower()
    negative = body.startswith("-")
    if negative:
        body = body[1:]
    total = 0
    rest = body
    last_rank = -1
    if not rest:
        raise DeclarationError(f"{where}: empty TIME literal {literal}")
    while rest:
        m = re.match(r"([0-9]+(?:\.[0-9]+)?)(ms|us|ns|d|h|m|s)", rest)
        if not m:
            raise DeclarationError(f"{where}: bad TIME literal {literal}")
        unit = m.group(2)
        rank = [u for u, _ in TIME_UNITS].index(unit)
        if rank <= last_rank:
            raise DeclarationError(f"{where}: TIME literal {literal}: units must go from largest to smallest")
        last_rank = rank
        whole, _, fraction = m.group(1).partition(".")
        scale = dict(TIME_UNITS)[unit]
        total += int(whole) * scale
        if fraction:
            total += int(fraction) * scale // 10 ** len(fraction)
        rest = rest[m.end():]
    if negative:
        total = -total
    seconds = total // 10**9 if total >= 0 else -((-total) // 10**9)
    nanoseconds = total - seconds * 10**9
    if not -(2**31) <= seconds < 2**31:
        raise DeclarationError(f"{where}: TIME literal {literal} is out of range")
    return seconds, nanoseconds


def parse_integer(literal, where):
    text = literal.replace("_", "")
    sign = -1 if text.startswith("-") else 1
    text = text.lstrip("+-")
    try:
        if "#" in text:
            base, digits = text.split("#", 1)
            return sign * int(digits, int(base))
        return sign * int(text, 10)
    except ValueError:
        raise DeclarationError(f"{where}: bad integer {literal}") from None


STRING_ESCAPES = {"$": "$", "'": "'", "L": "\n", "N": "\n", "P": "\f", "R": "\r", "T": "\t"}


def parse_string(literal, where):
    body = literal[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c == "$":
            nxt = body[i + 1:i + 3]
            if nxt[:1].upper() in STRING_ESCAPES:
                out += STRING_ESCAPES[nxt[:1].upper()].encode()
                i += 2
                continue
            if re.fullmatch(r"[0-9A-Fa-f]{2}", nxt):
                out.append(int(nxt, 16))
                i += 3
                continue
            raise DeclarationError(f"{where}: bad escape in {literal}")
        out += c.encode("utf-8")
        i += 1
    string_max = TYPES["STRING"][1] - 1
    if len(out) > string_max:
        raise DeclarationError(f"{where}: {literal} is longer than {string_max} bytes")
    return bytes(out)


def initial_value(v):
    """The C++ expression of a variable's initial value."""
    where = v.line
    code, size, cell, value_type, kind = TYPES[v.type_name]
    literal = v.initial
    if kind == "BOOL":
        if literal is None or literal.upper() in ("FALSE", "0"):
            return "IEC_BOOL{0}"
        if literal.upper() in ("TRUE", "1"):
            return "IEC_BOOL{1}"
        raise DeclarationError(f"{where}: {literal} is not a BOOL")
    if kind == "TIME":
        if literal is None:
            return "time_literal(0, 0)"
        if not re.match(r"(?i)(T|TIME)#", literal):
            raise DeclarationError(f"{where}: {literal} is not a TIME literal")
        s, ns = parse_time(literal, where)
        return f"time_literal({s}, {ns})"
    if kind == "STRING":
        if literal is None:
            return "empty_string()"
        if not literal.startswith("'"):
            raise DeclarationError(f"{where}: {literal} is not a STRING literal")
        data = parse_string(literal, where)
        escaped = "".join(f"\\x{b:02x}" for b in data)
        return f'string_value("{escaped}", {len(data)})'
    if kind == "REAL":
        if literal is None:
            return f"{value_type}{{0}}"
        try:
            number = float(literal.replace("_", ""))
        except ValueError:
            raise DeclarationError(f"{where}: {literal} is not a {v.type_name} literal") from None
        suffix = "f" if v.type_name == "REAL" else ""
        return f"{value_type}{{{number!r}{suffix}}}"
    if kind == "DATE" and literal is None:
        return "time_literal(0, 0)"
    if kind not in ("SIGNED", "UNSIGNED"):
        raise DeclarationError(f"{where}: variables of type {v.type_name} are not supported")
    value = 0 if literal is None else parse_integer(literal, where)
    low, high = integer_range(v.type_name)
    if not low <= value <= high:
        raise DeclarationError(f"{where}: {literal} is outside {v.type_name}'s range {low}..{high}")
    return f"{value_type}{{{value}}}"


# ---- The model ----------------------------------------------------------------

def check(blocks, config):
    for block in blocks.values():
        for v in block.variables:
            if v.type_name not in TYPES and v.type_name not in blocks:
                known = ", ".join(sorted(TYPES))
                raise DeclarationError(f"{v.line}: unknown type {v.type_name} (elementary types: {known};"
                                       " or a FUNCTION_BLOCK declared before)")
            if v.type_name in blocks:
                inner = blocks[v.type_name]
                if inner.kind != "FUNCTION_BLOCK":
                    raise DeclarationError(f"{v.line}: {v.type_name} is a PROGRAM, not a function block")
                if v.initial is not None:
                    raise DeclarationError(f"{v.line}: a function block instance takes no initial value")
                if block.library and not inner.library:
                    raise DeclarationError(f"{v.line}: library block {block.name} uses {inner.name}")
            elif v.initial is not None or not block.library:
                initial_value(v)  # raises on a bad literal
            if v.location:
                if block.kind == "FUNCTION_BLOCK":
                    # Each instance would put its own cell at the one address.
                    raise DeclarationError(f"{v.line}: {v.name}: a function block's variable cannot be located "
                                           "(locate the program's)")
                check_location(v)
        # Every cell is storage of its own: two variables at one address
        # would hold two values for it.
        placed = {}
        for v in block.variables:
            if v.location and v.location in placed:
                raise DeclarationError(f"{v.line}: {v.name} and {placed[v.location]} are both at {v.location}")
            placed.setdefault(v.location, v.name)
        if block.init_order is not None:
            names = [v.name for v in block.variables]
            if sorted(block.init_order) != sorted(names):
                raise DeclarationError(f"{block.where}: INIT_ORDER of {block.name} must name each of its "
                                       f"variables once: {', '.join(names)}")
    # No block may contain itself.
    def visit(name, path):
        if name in path:
            raise DeclarationError(f"{blocks[name].where}: {name} contains itself ({' > '.join(path + [name])})")
        for v in blocks[name].variables:
            if v.type_name in blocks:
                visit(v.type_name, path + [name])
    for name in blocks:
        visit(name, [])
    if config.name is None:
        raise DeclarationError("the declaration has no CONFIGURATION")
    if config.program not in blocks or blocks[config.program].kind != "PROGRAM":
        raise DeclarationError(f"the configuration runs {config.program}, which is not a declared PROGRAM")
    if blocks[config.program].library:
        raise DeclarationError(f"{config.program} is a library block")


# Located variables: %IX0.0 (bit 0 of input byte 0), %QW3, %MD2, ... The
# size prefix fixes the value's size, and a bit holds a BOOL; the other
# widths hold a plain number of their size (no TIME, date or STRING).
LOCATION = re.compile(r"%([IQM])(?:X(0|[1-9][0-9]*)\.([0-7])|([BWDL])(0|[1-9][0-9]*))$")
LOCATION_SIZES = {"B": 1, "W": 2, "D": 4, "L": 8}
LOCATION_CLASSES = ("SIGNED", "UNSIGNED", "REAL")
LOCATION_INDEX_MAX = 1 << 20


def check_location(v):
    m = LOCATION.match(v.location)
    if not m or int(m.group(2) or m.group(5)) > LOCATION_INDEX_MAX:
        raise DeclarationError(f"{v.line}: {v.name}: bad location {v.location} (such as %IX0.0, %QX1.7, "
                               "%IW3, %QD1, %MW5, %ML1)")
    if v.type_name not in TYPES:
        raise DeclarationError(f"{v.line}: {v.name}: a function block instance cannot be located")
    _, size, _, _, kind = TYPES[v.type_name]
    if m.group(2) is not None:
        if v.type_name != "BOOL":
            raise DeclarationError(f"{v.line}: {v.name} at {v.location} is a bit and holds a BOOL, "
                                   f"not a {v.type_name}")
    elif kind not in LOCATION_CLASSES or size != LOCATION_SIZES[m.group(4)]:
        raise DeclarationError(f"{v.line}: {v.name} at {v.location} holds {LOCATION_SIZES[m.group(4)]} bytes "
                               f"of a number, and {v.type_name} takes {size}"
                               + ("" if kind in LOCATION_CLASSES else " and is no number"))


def init_order(block):
    if block.init_order is None:
        return list(block.variables)
    return [block.variable(n) for n in block.init_order]


def record_size(blocks, name):
    total = 0
    for v in blocks[name].variables:
        total += record_size(blocks, v.type_name) if v.type_name in blocks else TYPES[v.type_name][1] + 1
    return total


def table_entries(blocks, block_name, path, access, retain=False):
    """(path, cell expression, IEC type, retained, location) for each variable, in init
    order. `retain` is the init's retain argument: an init passes its own on
    to a nested instance, or 1 when that instance is declared RETAIN (see
    source_text), so a cell is retained when its variable or any instance on
    its path is declared RETAIN. The program itself is initialised with 0."""
    entries = []
    for v in init_order(blocks[block_name]):
        retained = retain or v.retain
        if v.type_name in blocks:
            entries += table_entries(blocks, v.type_name, f"{path}.{v.name}", f"{access}.{v.name}", retained)
        else:
            entries.append((f"{path}.{v.name}", f"{access}.{v.name}", v.type_name, retained, v.location))
    return entries


def ordered_blocks(blocks):
    """Blocks with every block after the blocks it contains."""
    done, out = set(), []

    def visit(name):
        if name in done:
            return
        for v in blocks[name].variables:
            if v.type_name in blocks:
                visit(v.type_name)
        done.add(name)
        out.append(blocks[name])

    for name in blocks:
        visit(name)
    return out


# ---- Writing ------------------------------------------------------------------

def header_text(blocks, config, declaration, guard):
    own = [b for b in ordered_blocks(blocks) if not b.library]
    lines = [f"/* Generated from {declaration} by talvane_generate.py: do not edit.",
             " * The application's instance records (packed, like every record), its",
             " * entry points and its exported data. Valid C and C++. */",
             f"#ifndef {guard}", f"#define {guard}", "",
             '#include "talvane/talvane.h"', "", "TALVANE_EXTERN_C_BEGIN", "", "#pragma pack(push, 1)"]
    for b in own:
        lines.append(f"typedef struct {b.name} {{")
        for v in b.variables:
            ctype = v.type_name if v.type_name in blocks else TYPES[v.type_name][2]
            lines.append(f"    {ctype} {v.name};")
        lines.append(f"}} {b.name};")
        lines.append("")
    lines.append("#pragma pack(pop)")
    lines.append("")
    for b in own:
        lines.append(f"void {b.name}_init__({b.name} *data__, uint8_t retain);")
        lines.append(f"void {b.name}_body__({b.name} *data__);")
    lines += ["void config_init__(void);", "void config_run__(uint32_t tick);",
              f"void {config.resource}_init__(void);", f"void {config.resource}_run__(uint32_t tick);", "",
              f"extern {config.program} {config.resource}__{config.instance};",
              f"extern uint8_t {config.task};", "", "TALVANE_EXTERN_C_END", "", "#endif", ""]
    return "\n".join(lines)


def source_text(blocks, config, declaration, include):
    instance = f"{config.resource}__{config.instance}"
    entries = table_entries(blocks, config.program, f"{config.resource}.{config.instance}", instance)
    capacity = sum(TYPES[t][1] for _, _, t, _, _ in entries)
    used_types = sorted({v.type_name for b in blocks.values() for v in b.variables if v.type_name in TYPES})
    out = [f"// Generated from {declaration} by talvane_generate.py: do not edit.",
           "// Init functions, configuration entry points, the variable table and the",
           "// trace buffer, with compile-time checks of every record layout.",
           "#include <cstddef>", "#include <cstring>", "#include <type_traits>", "",
           '#include "talvane/sdk.h"', f'#include "{include}"', "",
           "namespace {", "",
           "constexpr bool same_text(const char *a, const char *b) {",
           "    return *a == *b && (*a == '\\0' || same_text(a + 1, b + 1));", "}", ""]
    out.append("// The elementary types used, against the runtime's type vocabulary.")
    for t in used_types:
        code, size, cell, value_type, kind = TYPES[t]
        out.append(f"static_assert(talvane::type_size({code}) == {size} && same_text(talvane::type_name({code}), \"{t}\") &&")
        out.append(f"              sizeof({cell}) == {size + 1} && sizeof({cell}::value) == {size} &&")
        out.append(f"              std::is_same<decltype({cell}::value), {value_type}>::value, \"type {t}\");")
    out.append("")
    out.append("// Every record, the library's own included, has the declared layout.")
    for b in ordered_blocks(blocks):
        offset = 0
        for v in b.variables:
            ctype = v.type_name if v.type_name in blocks else TYPES[v.type_name][2]
            out.append(f"static_assert(offsetof({b.name}, {v.name}) == {offset} && "
                       f"std::is_same<decltype({b.name}::{v.name}), {ctype}>::value, \"{b.name}.{v.name}\");")
            offset += record_size(blocks, v.type_name) if v.type_name in blocks else TYPES[v.type_name][1] + 1
        out.append(f"static_assert(sizeof({b.name}) == {offset}, \"{b.name}: the declared variables and no more\");")
    out += ["", "[[maybe_unused]] IEC_STRING string_value(const char *text, size_t length) {",
            "    IEC_STRING s = empty_string();", "    memcpy(s.body, text, length);",
            "    s.len = static_cast<int8_t>(length);", "    return s;", "}", "", "}  // namespace", "",
            'extern "C" {', "",
            f"// The cycle period in nanoseconds (the task's interval) and the wrap of",
            f"// __tick (0: none).",
            f"TALVANE_EXPORT uint64_t common_ticktime__ = {config.interval_ns}ULL;",
            "TALVANE_EXPORT uint32_t greatest_tick_count__ = 0;",
            f"TALVANE_EXPORT {config.program} {instance};",
            f"TALVANE_EXPORT uint8_t {config.task};", ""]
    for b in ordered_blocks(blocks):
        if b.library:
            continue
        out.append(f"TALVANE_EXPORT void {b.name}_init__({b.name} *data__, IEC_BOOL retain) {{")
        for v in init_order(b):
            retain = "1" if v.retain else "retain"
            if v.type_name in blocks:
                out.append(f"    {v.type_name}_init__(&data__->{v.name}, {retain});")
            else:
                out.append(f"    init_var(data__->{v.name}, {initial_value(v)}, {retain});")
        out.append("}")
        out.append("")
    r = config.resource
    out += [f"TALVANE_EXPORT void {r}_init__(void) {{", f"    {config.task} = 0;",
            f"    {config.program}_init__(&{instance}, 0);", "}", "",
            f"TALVANE_EXPORT void {r}_run__(uint32_t tick) {{", "    (void)tick;", f"    {config.task} = 1;",
            f"    {config.program}_body__(&{instance});", "}", "",
            f"TALVANE_EXPORT void config_init__(void) {{ {r}_init__(); }}", "",
            f"TALVANE_EXPORT void config_run__(uint32_t tick) {{ {r}_run__(tick); }}", "",
            "}  // extern \"C\"", "",
            "// The variable table: every variable of the program instance in init",
            "// order, depth first. An entry's index is the host's name for it.",
            "constexpr VarDescriptor dbgvardsc[] = {"]
    for i, (path, access, t, _, _) in enumerate(entries):
        out.append(f"    {{&{access}, {TYPES[t][0]}}},  // {i} {path}")
    out += ["};", "constexpr uint32_t dbgvardsc_count = sizeof dbgvardsc / sizeof dbgvardsc[0];",
            f"constexpr uint32_t debug_buffer_capacity = {capacity};",
            f"static_assert(dbgvardsc_count == {len(entries)}, \"the table has one entry per variable\");",
            "static_assert(talvane::table_trace_size(dbgvardsc, dbgvardsc_count) == debug_buffer_capacity,",
            "              \"the trace buffer holds every entry at its full size\");", "",
            'extern "C" {', "TALVANE_EXPORT uint8_t debug_buffer[debug_buffer_capacity];", "}", ""]
    return "\n".join(out)


def names_text(blocks, config):
    entries = table_entries(blocks, config.program, f"{config.resource}.{config.instance}", "")
    lines = ["index,path,iec_type,type_code,size,retain,location"]
    for i, (path, _, t, retained, location) in enumerate(entries):
        lines.append(f"{i},{path},{t},{TYPES[t][0]},{TYPES[t][1]},{1 if retained else 0},{location}")
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description="Generates an application's tables from its declaration.")
    parser.add_argument("declaration")
    parser.add_argument("--library", action="append", default=[], help="declarations of library blocks")
    parser.add_argument("--types", required=True, help="talvane/types.h, which holds the type table")
    parser.add_argument("--header", required=True)
    parser.add_argument("--include", required=True, help="the header's name in #include")
    parser.add_argument("--source", required=True)
    parser.add_argument("--names", required=True)
    args = parser.parse_args(argv)
    blocks, config = {}, Configuration()
    try:
        read_type_table(args.types)
        for path in args.library:
            read_file(path, True, blocks, config)
        read_file(args.declaration, False, blocks, config)
        check(blocks, config)
        guard = "TALVANE_GENERATED_" + re.sub(r"[^A-Za-z0-9]", "_", args.include).upper()
        header = header_text(blocks, config, args.declaration.rsplit("/", 1)[-1], guard)
        source = source_text(blocks, config, args.declaration.rsplit("/", 1)[-1], args.include)
        names = names_text(blocks, config)
    except DeclarationError as e:
        print(f"talvane_generate: {e}", file=sys.stderr)
        return 1
    write_if_changed(args.header, header)
    write_if_changed(args.source, source)
    write_if_changed(args.names, names)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
