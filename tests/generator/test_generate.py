"""The table generator: what it makes of a declaration, and the declarations
it refuses (each with a message naming the fault)."""
import os
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(ROOT, "cmake", "talvane_generate.py")
LIBRARY = os.path.join(ROOT, "application", "blocks", "blocks.st")
TYPES = os.path.join(ROOT, "include", "talvane", "types.h")

CONFIG = """
CONFIGURATION c
  RESOURCE RES0
    TASK T (INTERVAL := T#10ms);
    PROGRAM INSTANCE0 WITH T : P;
  END_RESOURCE
END_CONFIGURATION
"""


def generate(tmp_path, text):
    declaration = tmp_path / "app.st"
    declaration.write_text(text)
    out = {k: tmp_path / f"out.{k}" for k in ("h", "cpp", "csv")}
    result = subprocess.run(
        [sys.executable, GENERATOR, str(declaration), "--types", TYPES, "--library", LIBRARY, "--header", str(out["h"]),
         "--include", "app.h", "--source", str(out["cpp"]), "--names", str(out["csv"])],
        capture_output=True, text=True)
    return result, out


def test_names_file_follows_init_order_depth_first(tmp_path):
    result, out = generate(tmp_path, """
FUNCTION_BLOCK B
  VAR_INPUT X : BOOL; END_VAR
  VAR T : TON; S : STRING := 'a$'b'; END_VAR
  INIT_ORDER EN, ENO, T, S, X;
END_FUNCTION_BLOCK
PROGRAM P
  VAR B0 : B; N : INT := -3; D : TIME := T#1m1.5s; END_VAR
  VAR RETAIN C : DINT; END_VAR
END_PROGRAM
""" + CONFIG)
    assert result.returncode == 0, result.stderr
    rows = out["csv"].read_text().splitlines()
    assert rows[0] == "index,path,iec_type,type_code,size,retain,location"
    paths = [r.split(",")[1] for r in rows[1:]]
    assert paths[:4] == ["RES0.INSTANCE0.B0.EN", "RES0.INSTANCE0.B0.ENO",
                         "RES0.INSTANCE0.B0.T.EN", "RES0.INSTANCE0.B0.T.ENO"]
    assert paths[12:] == ["RES0.INSTANCE0.B0.S", "RES0.INSTANCE0.B0.X", "RES0.INSTANCE0.N",
                          "RES0.INSTANCE0.D", "RES0.INSTANCE0.C"]
    assert rows[13] == "12,RES0.INSTANCE0.B0.S,STRING,16,127,0,"
    assert rows[-1] == "16,RES0.INSTANCE0.C,DINT,4,4,1,"
    source = out["cpp"].read_text()
    # The trace buffer holds every entry at its full size.
    assert f"debug_buffer_capacity = {sum(int(r.split(',')[4]) for r in rows[1:])};" in source
    assert "common_ticktime__ = 10000000ULL;" in source
    assert "init_var(data__->N, IEC_INT{-3}, retain);" in source
    assert "init_var(data__->D, time_literal(61, 500000000), retain);" in source
    assert 'string_value("\\x61\\x27\\x62", 3)' in source
    # A RETAIN variable is marked whatever the caller's retain argument.
    assert "init_var(data__->C, IEC_DINT{0}, 1);" in source
    header = out["h"].read_text()
    assert "typedef struct B {\n    BoolCell EN;\n    BoolCell ENO;\n    BoolCell X;\n    TON T;" in header


def test_every_elementary_type_has_a_cell(tmp_path):
    names = ["REAL", "LREAL", "SINT", "INT", "DINT", "LINT", "USINT", "UINT", "UDINT", "ULINT", "TIME", "BYTE",
             "WORD", "DWORD", "LWORD", "BOOL", "STRING", "DATE", "TOD", "DT"]
    variables = " ".join(f"V{i} : {t};" for i, t in enumerate(names))
    result, out = generate(tmp_path, "PROGRAM P VAR " + variables + " R : REAL := 1.5; L : LREAL := -2.25; "
                           "END_VAR END_PROGRAM" + CONFIG)
    assert result.returncode == 0, result.stderr
    rows = [r.split(",") for r in out["csv"].read_text().splitlines()[1:]]
    assert [(r[2], int(r[3])) for r in rows[:20]] == [(t, i) for i, t in enumerate(names)]
    source = out["cpp"].read_text()
    assert "init_var(data__->R, IEC_REAL{1.5f}, retain);" in source
    assert "init_var(data__->L, IEC_LREAL{-2.25}, retain);" in source
    assert "init_var(data__->V17, time_literal(0, 0), retain);" in source
    assert "LrealCell V1;" in out["h"].read_text()


def test_retain_column_marks_what_the_init_marks(tmp_path):
    # Retained: a variable declared RETAIN, and every cell under an instance
    # declared RETAIN, however deep (the init passes its retain argument on).
    result, out = generate(tmp_path, """
FUNCTION_BLOCK INNER
  VAR A : BOOL; END_VAR
  VAR RETAIN K : INT; END_VAR
END_FUNCTION_BLOCK
FUNCTION_BLOCK OUTER
  VAR I : INNER; E : R_TRIG; END_VAR
END_FUNCTION_BLOCK
PROGRAM P
  VAR LOOSE : OUTER; X : BOOL; END_VAR
  VAR RETAIN KEPT : OUTER; N : INT; END_VAR
  VAR Y : TIME; END_VAR
END_PROGRAM
""" + CONFIG)
    assert result.returncode == 0, result.stderr
    rows = [r.split(",") for r in out["csv"].read_text().splitlines()[1:]]
    assert all(len(r) == 7 and r[6] == "" for r in rows)
    retained = {r[1][len("RES0.INSTANCE0."):] for r in rows if r[5] == "1"}
    assert {r[5] for r in rows} == {"0", "1"}
    inner = ["EN", "ENO", "A", "K"]
    edge = ["EN", "ENO", "CLK", "Q", "M"]
    kept = (["KEPT.EN", "KEPT.ENO"] + ["KEPT.I." + v for v in inner] + ["KEPT.E." + v for v in edge])
    assert retained == set(kept) | {"LOOSE.I.K", "N"}
    # The init code agrees: the program's init passes 1 to the retained
    # instance and variable, its own argument to the others.
    source = out["cpp"].read_text()
    assert "OUTER_init__(&data__->KEPT, 1);" in source
    assert "OUTER_init__(&data__->LOOSE, retain);" in source
    assert "init_var(data__->K, IEC_INT{0}, 1);" in source
    assert "R_TRIG_init__(&data__->E, retain);" in source


def test_location_column_holds_where_each_variable_is_declared(tmp_path):
    result, out = generate(tmp_path, """
PROGRAM P
  VAR
    LAMP AT %QX0.7 : BOOL;
    LEVEL AT %IW3 : UINT := 5;
    GAIN AT %MD2 : REAL := 1.5;
    WIDE AT %ML1 : LINT;
    RAW AT %IB4 : BYTE;
    T : TON;
    LOOSE : INT;
  END_VAR
  VAR RETAIN KEPT AT %MW0 : INT; END_VAR
END_PROGRAM
""" + CONFIG)
    assert result.returncode == 0, result.stderr
    rows = {r.split(",")[1][len("RES0.INSTANCE0."):]: r.split(",") for r in out["csv"].read_text().splitlines()[1:]}
    located = {name: row[6] for name, row in rows.items() if row[6]}
    assert located == {"LAMP": "%QX0.7", "LEVEL": "%IW3", "GAIN": "%MD2", "WIDE": "%ML1", "RAW": "%IB4",
                       "KEPT": "%MW0"}
    assert rows["KEPT"][5] == "1"  # retained and located
    assert rows["T.IN"][6] == "" and rows["LOOSE"][6] == ""


@pytest.mark.parametrize("declaration, message", [
    ("X AT %QX0.8 : BOOL;", "bad location %QX0.8"),
    ("X AT %QW01 : INT;", "bad location %QW01"),
    ("X AT %QX0 : BOOL;", "bad location %QX0"),
    ("X AT %QW0 : BOOL;", "X at %QW0 holds 2 bytes of a number, and BOOL takes 1"),
    ("X AT %QX0.0 : INT;", "X at %QX0.0 is a bit and holds a BOOL, not a INT"),
    ("X AT %MD0 : INT;", "holds 4 bytes of a number, and INT takes 2"),
    ("X AT %ML0 : TIME;", "and TIME takes 8 and is no number"),
    ("X AT %QW0 : TON;", "a function block instance cannot be located"),
    ("X AT QW0 : INT;", "expected a location after AT"),
    ("X AT %QW0 : INT; Y AT %QW0 : WORD;", "Y and X are both at %QW0"),
])
def test_refused_locations(tmp_path, declaration, message):
    result, _ = generate(tmp_path, "PROGRAM P VAR " + declaration + " END_VAR END_PROGRAM" + CONFIG)
    assert result.returncode == 1
    assert message in result.stderr, result.stderr


def test_a_function_block_variable_cannot_be_located(tmp_path):
    result, _ = generate(tmp_path, "FUNCTION_BLOCK B VAR X AT %QX0.0 : BOOL; END_VAR END_FUNCTION_BLOCK"
                                   " PROGRAM P VAR B0 : B; END_VAR END_PROGRAM" + CONFIG)
    assert result.returncode == 1
    assert "a function block's variable cannot be located" in result.stderr, result.stderr


@pytest.mark.parametrize("text, message", [
    ("PROGRAM P VAR X : FLOAT; END_VAR END_PROGRAM" + CONFIG, "unknown type FLOAT"),
    ("PROGRAM P VAR X : DT := 5; END_VAR END_PROGRAM" + CONFIG, "variables of type DT are not supported"),
    ("PROGRAM P VAR X : REAL := 16#1F; END_VAR END_PROGRAM" + CONFIG, "is not a REAL literal"),
    ("PROGRAM P VAR X : UINT := -1; END_VAR END_PROGRAM" + CONFIG, "outside UINT's range 0..65535"),
    ("PROGRAM P VAR X : SINT := 200; END_VAR END_PROGRAM" + CONFIG, "outside SINT's range"),
    ("PROGRAM P VAR X : BOOL := 2; END_VAR END_PROGRAM" + CONFIG, "is not a BOOL"),
    ("PROGRAM P VAR X : TIME := T#1ms1s; END_VAR END_PROGRAM" + CONFIG, "largest to smallest"),
    ("PROGRAM P VAR X : STRING := '" + "x" * 127 + "'; END_VAR END_PROGRAM" + CONFIG, "longer than 126"),
    ("PROGRAM P VAR X : BOOL; X : INT; END_VAR END_PROGRAM" + CONFIG, "declared twice"),
    ("PROGRAM P VAR T : TON := 1; END_VAR END_PROGRAM" + CONFIG, "takes no initial value"),
    ("FUNCTION_BLOCK A VAR B0 : A; END_VAR END_FUNCTION_BLOCK PROGRAM P VAR END_VAR END_PROGRAM" + CONFIG,
     "contains itself"),
    ("FUNCTION_BLOCK A VAR X : BOOL; END_VAR INIT_ORDER EN, X; END_FUNCTION_BLOCK PROGRAM P VAR END_VAR END_PROGRAM"
     + CONFIG, "INIT_ORDER of A must name each"),
    ("PROGRAM P VAR X : BOOL; END_VAR END_PROGRAM", "no CONFIGURATION"),
    ("PROGRAM Q VAR X : BOOL; END_VAR END_PROGRAM" + CONFIG, "not a declared PROGRAM"),
    ("PROGRAM P VAR X : BOOL END_VAR END_PROGRAM" + CONFIG, "expected ;"),
    ("PROGRAM P VAR X : BOOL; END_VAR END_PROGRAM" + CONFIG.replace("T#10ms", "T#0s"), "must be positive"),
    ("PROGRAM P VAR TON : BOOL; END_VAR END_PROGRAM PROGRAM P VAR END_VAR END_PROGRAM" + CONFIG, "declared twice"),
])
def test_refused_declarations(tmp_path, text, message):
    result, out = generate(tmp_path, text)
    assert result.returncode == 1
    assert message in result.stderr, result.stderr
    assert not out["csv"].exists(), "nothing is written for a refused declaration"


# The generated source checks every record against its declaration at
# compile time, so a declaration that disagrees with a library record (and so
# a table or names file that would disagree with the cells) does not build.
# Needs the compiler and include paths of the build (set by CTest).
CXX = os.environ.get("TALVANE_CXX")
INCLUDES = [p for p in os.environ.get("TALVANE_INCLUDES", "").split("|") if p]


def compile_generated(tmp_path, library_text):
    library = tmp_path / "blocks.st"
    library.write_text(library_text)
    declaration = tmp_path / "app.st"
    declaration.write_text("PROGRAM P VAR T : TON; L : LOGGER; END_VAR END_PROGRAM" + CONFIG)
    result = subprocess.run(
        [sys.executable, GENERATOR, str(declaration), "--types", TYPES, "--library", str(library),
         "--header", str(tmp_path / "app.h"), "--include", "app.h", "--source", str(tmp_path / "app.cpp"),
         "--names", str(tmp_path / "app.csv")], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    command = [CXX, "-std=c++17", "-fsyntax-only", "-I", str(tmp_path)] + [f"-I{p}" for p in INCLUDES]
    return subprocess.run(command + [str(tmp_path / "app.cpp")], capture_output=True, text=True)


with open(LIBRARY) as _f:
    LIBRARY_TEXT = _f.read()
TON_LOCALS = "VAR MODE : SINT; LAST_IN : BOOL; NOW : TIME; START : TIME; END_VAR"


@pytest.mark.skipif(not CXX, reason="needs the build's compiler (run through CTest)")
@pytest.mark.parametrize("change, message", [
    (None, None),
    (("VAR_INPUT IN : BOOL; PT : TIME; END_VAR", "VAR_INPUT IN : BOOL; PT : DINT; END_VAR"), "TON.PT"),
    ((TON_LOCALS, "VAR MODE : SINT; LAST_IN : BOOL; NOW : TIME; END_VAR"), "TON: the declared variables"),
    ((TON_LOCALS, "VAR LAST_IN : BOOL; MODE : SINT; NOW : TIME; START : TIME; END_VAR"), "TON.MODE"),
    (("MESSAGE : STRING; LEVEL : DINT;", "MESSAGE : STRING; LEVEL : INT;"), "LOGGER.LEVEL"),
])
def test_a_declaration_that_disagrees_with_a_record_does_not_build(tmp_path, change, message):
    text = LIBRARY_TEXT
    if change is not None:
        assert change[0] in text
        text = text.replace(change[0], change[1], 1)
    result = compile_generated(tmp_path, text)
    if message is None:
        assert result.returncode == 0, result.stderr
    else:
        assert result.returncode != 0
        assert message in result.stderr, result.stderr
