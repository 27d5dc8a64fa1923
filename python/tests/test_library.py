"""Loading: what is refused, and the names file checked against the table."""

import os
import shutil

import pytest

import talvane


def test_the_bell_table_loads(lib):
    assert len(lib.variables) == 58
    assert lib.find("bell_out").index == 53
    assert lib.period.total_seconds() == pytest.approx(0.02)


def test_missing_library(tmp_path):
    names = tmp_path / "gone.variables.csv"
    names.write_text("index,path,iec_type,type_code,size\n")
    with pytest.raises(talvane.TalvaneError, match="cannot load library"):
        talvane.Library(str(tmp_path / "libgone.so"), names=str(names))


def test_missing_names_file(library_path, tmp_path):
    copy = tmp_path / "libcopy.so"
    shutil.copyfile(library_path, copy)
    with pytest.raises(talvane.NamesError, match="cannot read the names file"):
        talvane.Library(str(copy))


def test_names_file_of_another_table_is_refused(library_path, tmp_path):
    names = open(talvane.names_file_for(library_path)).read().splitlines()
    names[5] = names[5].replace(",BOOL,15,1", ",SINT,2,1")
    bad = tmp_path / "bad.variables.csv"
    bad.write_text("\n".join(names) + "\n")
    with pytest.raises(talvane.NamesError, match="does not match the variable table"):
        talvane.Library(library_path, names=str(bad), private_copy=True)


def test_a_library_without_the_exports(tmp_path):
    libm = None
    for candidate in ("/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6"):
        if os.path.exists(candidate):
            libm = candidate
    if libm is None:
        pytest.skip("no libm to load")
    names = tmp_path / "m.variables.csv"
    names.write_text("index,path,iec_type,type_code,size\n")
    with pytest.raises(talvane.TalvaneError, match="lacks the export startPLC"):
        talvane.Library(libm, names=str(names))
