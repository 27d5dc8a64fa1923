"""Arrays, structures and enumerations from Python: every element and
member of the shapes application (tests/python_module/app/shapes.st) read,
traced and forced by its name (A[3], M[1,2], which the names file quotes,
S.X, PTS[2].Y), and an enumeration's value given with its label and forced
by one."""

import os

import pytest

import talvane

# The enumeration STATE of shapes.st, as the names file's labels column
# gives it.
STATE_LABELS = "IDLE=0;RUN=10;DONE=11"


def _shapes_path(library_path):
    return os.environ.get("TALVANE_SHAPES_LIBRARY") or os.path.join(
        os.path.dirname(library_path), "tests", "python_module", "libtalvane_shapes.so"
    )


def _with_labels(text):
    """The names file with the labels column, added when the compiler did not
    write it: STATE_LABELS for the two variables of the enumeration."""
    lines = text.splitlines()
    if lines[0].endswith(",labels"):
        return text
    out = [lines[0] + ",labels"]
    for line in lines[1:]:
        enum = line.split(",")[1] in ("RES0.INSTANCE0.MODE", "RES0.INSTANCE0.FOLLOW")
        out.append(line + "," + (STATE_LABELS if enum else ""))
    return "\n".join(out) + "\n"


@pytest.fixture
def shapes_files(library_path, tmp_path, monkeypatch):
    """(library, names file without labels, names file with them)."""
    path = _shapes_path(library_path)
    if not os.path.exists(path):
        pytest.skip("the shapes application is not built (%s)" % path)
    monkeypatch.chdir(tmp_path)
    with open(talvane.names_file_for(path)) as f:
        text = f.read()
    lines = text.splitlines()
    if lines[0].endswith(",labels"):
        lines = [line.rsplit(",", 1)[0] for line in lines]
    plain = tmp_path / "plain.variables.csv"
    plain.write_text("\n".join(lines) + "\n")
    labelled = tmp_path / "labelled.variables.csv"
    labelled.write_text(_with_labels(text))
    return path, str(plain), str(labelled)


@pytest.fixture
def shapes(shapes_files):
    path, _, labelled = shapes_files
    return talvane.Library(path, names=labelled, private_copy=True)


def test_every_element_and_member_has_its_name(shapes):
    paths = [v.path for v in shapes.variables]
    assert "RES0.INSTANCE0.M[1,2]" in paths  # quoted in the file, read whole
    for name, path in [("A[3]", "RES0.INSTANCE0.A[3]"), ("m[2,3]", "RES0.INSTANCE0.M[2,3]"),
                       ("S.X", "RES0.INSTANCE0.S.X"), ("PTS[2].Y", "RES0.INSTANCE0.PTS[2].Y")]:
        assert shapes.find(name).path == path
    with pytest.raises(talvane.NamesError, match="unknown variable"):
        shapes.find("M[1, 2]")  # no blanks in a path


# (name, value after 2 cycles): the program writes each from COUNT.
_AFTER_TWO = [
    ("A[3]", 6),
    ("M[1,2]", 122),
    ("M[2,3]", 232),
    ("S.X", 2),
    ("S.Y", 7),  # its declared initial value
    ("PTS[2].Y", 4),
    ("PTS[3].X", 3),
]


@pytest.mark.parametrize("name,value", _AFTER_TWO)
def test_elements_and_members_read_by_name(shapes, name, value):
    with shapes.step_mode() as sim:
        sim.step(2)
        assert sim[name] == value


# (forced name, value, a neighbour the program keeps writing and its value
# after 3 cycles, a sum that reads the forced value and its value then, the
# name's value one cycle after the release)
_FORCED = [
    ("A[2]", 100, "A[3]", 9, "A_SUM", 3 + 100 + 9 + 12, 8),
    ("M[1,2]", -1, "M[1,3]", 133, "M_SUM", 113 - 1 + 133 + 213 + 223 + 233, 124),
    ("PTS[2].Y", -50, "PTS[2].X", 2, "Y_SUM", 7 + 4 - 50 + 6, 6),
    # The program never writes S.Y: released, it keeps the forced value.
    ("S.Y", 1000, "S.X", 3, "Y_SUM", 1000 + 4 + 5 + 6, 1000),
]


@pytest.mark.parametrize("name,value,neighbour,neighbour_value,total,total_value,released", _FORCED)
def test_a_forced_element_keeps_its_value_while_its_neighbours_change(
        shapes, name, value, neighbour, neighbour_value, total, total_value, released):
    with shapes.step_mode() as sim:
        sim.force(name, value)
        sim.step(3)
        assert (sim[name], sim[neighbour], sim[total]) == (value, neighbour_value, total_value)
        sim.release(name)
        sim.step(1)
        assert sim[name] == released


def test_elements_traced_and_forced_on_the_cycle_thread(shapes):
    with shapes.start(trace=["COUNT", "M[1,2]", "PTS[2].Y"], force={"A[3]": 42}) as plc:
        for sample in plc.traces(timeout=10):
            if sample["COUNT"] >= 3:
                break
        count = sample["COUNT"]
        # The values of one cycle: the program's own, and the forced one.
        assert (sample["M[1,2]"], sample["PTS[2].Y"], sample["A[3]"]) == (120 + count, count + 2, 42)


# ---- Enumerations -------------------------------------------------------------------------


def test_an_enumeration_reads_with_its_label(shapes):
    mode = shapes.find("MODE")
    assert mode.labels == (("IDLE", 0), ("RUN", 10), ("DONE", 11))
    assert shapes.find("COUNT").labels == ()
    with shapes.step_mode() as sim:
        seen = []
        for _ in range(5):
            sim.step()
            seen.append(sim["MODE"])
        assert [v.label for v in seen] == ["IDLE", "IDLE", "RUN", "RUN", "DONE"]
        assert seen[2] == "RUN" and seen[2] == "run" and seen[2] == 10 and seen[2] != "DONE"
        assert (str(seen[4]), repr(seen[4])) == ("DONE", "DONE(11)")
        assert isinstance(seen[4], int) and {seen[4]: 1}[11] == 1


@pytest.mark.parametrize("value", ["DONE", "done", 11])
def test_an_enumeration_forced_by_label_or_number(shapes, value):
    with shapes.step_mode() as sim:
        sim.force("MODE", value)
        sim.step()
        assert (sim["MODE"], sim["FOLLOW"], sim["IS_DONE"]) == ("DONE", "DONE", True)


@pytest.mark.parametrize(
    "value,error,message",
    [
        ("WAIT", ValueError, r"MODE: 'WAIT' is none of the labels IDLE=0;RUN=10;DONE=11"),
        (5, ValueError, r"MODE: 5 is the value of none of the labels"),
        (True, TypeError, r"MODE: an enumeration takes a label's name or its integer"),
        (1.0, TypeError, r"MODE: an enumeration takes"),
    ],
)
def test_an_enumeration_refuses_what_is_none_of_its_values(shapes, value, error, message):
    with shapes.step_mode() as sim:
        with pytest.raises(error, match=message):
            sim.force("MODE", value)


def test_an_enumeration_traced_carries_its_label(shapes):
    with shapes.start(force={"MODE": "RUN"}, trace=["FOLLOW"]) as plc:
        sample = next(plc.traces(timeout=10))
        assert sample["MODE"].label == "RUN"
        assert plc.read("FOLLOW") == "RUN"


def test_a_names_file_without_labels_gives_plain_integers(shapes_files):
    path, plain, _ = shapes_files
    lib = talvane.Library(path, names=plain, private_copy=True)
    assert lib.find("MODE").labels == ()
    with lib.step_mode() as sim:
        sim.step(5)
        value = sim["MODE"]
        assert value == 11 and type(value) is int
        sim.force("MODE", 10)
        sim.step()
        assert sim["FOLLOW"] == 10


@pytest.mark.parametrize(
    "labels,message",
    [
        ("IDLE=0;RUN", "bad label 'RUN'"),
        ("IDLE=0;idle=1", "label idle given twice"),
        ("BIG=40000", "label BIG=40000 is outside the range of INT"),
        ("1ST=1", "bad label"),
    ],
)
def test_bad_labels_are_refused(labels, message):
    text = ("index,path,iec_type,type_code,size,retain,location,labels\n"
            "0,P.MODE,INT,3,2,0,,%s\n" % labels)
    with pytest.raises(talvane.NamesError, match="line 2: P.MODE: " + message):
        talvane.parse_names(text)


def test_labels_only_for_integers():
    text = ("index,path,iec_type,type_code,size,retain,location,labels\n"
            "0,P.T,TIME,10,8,0,,A=1\n")
    with pytest.raises(talvane.NamesError, match="labels given for a TIME"):
        talvane.parse_names(text)
