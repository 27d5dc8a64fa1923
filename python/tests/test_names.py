"""The names file and name lookup."""

import pytest

from talvane import NamesError, find, names_file_for, parse_names

HEADER = "index,path,iec_type,type_code,size\n"  # without the retain column, as older builds wrote it
RETAIN_HEADER = "index,path,iec_type,type_code,size,retain\n"
LOCATION_HEADER = "index,path,iec_type,type_code,size,retain,location\n"
TABLE = parse_names(
    HEADER
    + "0,RES0.INSTANCE0.A.Q,BOOL,15,1\n"
    + "1,RES0.INSTANCE0.B.Q,BOOL,15,1\n"
    + "2,RES0.INSTANCE0.B.ET,TIME,10,8\n"
    + "3,RES0.INSTANCE0.MSG,STRING,16,127\n"
    + "4,RES0.INSTANCE0.HOLE,,60,0\n"
)


@pytest.mark.parametrize(
    "text,retained",
    [
        (RETAIN_HEADER + "0,P.A,BOOL,15,1,1\n1,P.B,TIME,10,8,0\n2,P.C,DINT,4,4,1\n", [True, False, True]),
        (RETAIN_HEADER + "0,P.A,BOOL,15,1,0\n\n", [False]),
        (HEADER + "0,P.A,BOOL,15,1\n1,P.B,TIME,10,8\n", [False, False]),  # an older file: nothing retained
    ],
)
def test_retain_column(text, retained):
    assert [v.retained for v in parse_names(text)] == retained


def test_a_long_string_row():
    # A STRING[300]: a code of the library's own that carries the length.
    (v,) = parse_names(HEADER + "0,P.TEXT,STRING,65836,303\n")
    assert v.traceable and v.size == 303 and v.iec_type == "STRING"


def test_location_column():
    table = parse_names(LOCATION_HEADER + "0,P.A,BOOL,15,1,0,%QX0.7\n1,P.B,DINT,4,4,1,%MD2\n2,P.C,TIME,10,8,0,\n")
    assert [v.location for v in table] == ["%QX0.7", "%MD2", ""]
    assert [v.retained for v in table] == [False, True, False]
    # An older file: nothing located.
    assert [v.location for v in parse_names(RETAIN_HEADER + "0,P.A,BOOL,15,1,0\n")] == [""]


@pytest.mark.parametrize(
    "name,path",
    [
        ("RES0.INSTANCE0.A.Q", "RES0.INSTANCE0.A.Q"),
        ("a.q", "RES0.INSTANCE0.A.Q"),
        ("ET", "RES0.INSTANCE0.B.ET"),
        ("instance0.msg", "RES0.INSTANCE0.MSG"),
        ("  msg ", "RES0.INSTANCE0.MSG"),
    ],
)
def test_find(name, path):
    assert find(TABLE, name).path == path


@pytest.mark.parametrize(
    "name,message",
    [
        ("Q", "ambiguous variable 'Q': RES0.INSTANCE0.A.Q, RES0.INSTANCE0.B.Q"),
        ("T", "unknown variable 'T'"),  # a suffix must start at a component
        ("SG", "unknown variable 'SG'"),
        ("", "empty variable name"),
    ],
)
def test_find_refuses(name, message):
    with pytest.raises(NamesError, match="^" + message.replace(".", r"\.") + "$"):
        find(TABLE, name)


@pytest.mark.parametrize(
    "text,message",
    [
        ("", "the first line must be"),
        ("index,path\n", "the first line must be"),
        (HEADER + "1,X,BOOL,15,1\n", "line 2: index 1 out of order"),
        (HEADER + "0,X,BOOL,15\n", "line 2: 5 fields expected"),
        (HEADER + "0,X,BOOL,fifteen,1\n", "line 2: index, type_code and size must be numbers"),
        (HEADER + "0,X,BOOL,15,2\n", "line 2: size 2 does not match type code 15"),
        (HEADER + "0,X,STRING,65836,127\n", "line 2: size 127 does not match type code 65836"),
        (HEADER + "0,,BOOL,15,1\n", "line 2: empty path"),
        (RETAIN_HEADER + "0,X,BOOL,15,1,2\n", "line 2: the retain mark must be 1 or 0, found '2'"),
        (RETAIN_HEADER + "0,X,BOOL,15,1,\n", "line 2: the retain mark must be 1 or 0"),
        (RETAIN_HEADER + "0,X,BOOL,15,1,1\n1,Y,BOOL,15,1\n", "line 3: 6 fields expected, as the header has, found 5"),
        (HEADER + "0,X,BOOL,15,1,1\n", "line 2: 5 fields expected, as the header has, found 6"),
        ("index,path,iec_type,type_code,size,retained\n", "the first line must be"),
        (LOCATION_HEADER + "0,X,BOOL,15,1,0\n", "line 2: 7 fields expected"),
        (LOCATION_HEADER + "0,X,BOOL,15,1,0,%QX0.8\n", "line 2: X: bad location '%QX0.8'"),
        (LOCATION_HEADER + "0,X,INT,3,2,0,%QX0.0\n", "line 2: X: %QX0.0 is a bit and holds a BOOL, not a INT"),
        (LOCATION_HEADER + "0,X,DINT,4,4,0,%QW0\n", "line 2: X: %QW0 holds 2 bytes of a number, not a DINT"),
    ],
)
def test_parse_refuses(text, message):
    with pytest.raises(NamesError, match=message):
        parse_names(text)


@pytest.mark.parametrize(
    "library,names",
    [
        ("/x/libtalvane.so", "/x/talvane.variables.csv"),
        ("/x/libown.so.1.2", "/x/own.variables.csv"),
        ("lib/libtalvane_pyapp.so", "lib/talvane_pyapp.variables.csv"),
    ],
)
def test_names_file_beside_the_library(library, names):
    assert names_file_for(library) == names
