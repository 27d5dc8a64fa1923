"""The pytest plugin of the talvane module (entry point `pytest11`, name
`talvane`): the `plc` fixture, which gives a test its own step-mode copy of
a PLC program.

    def test_crossing(plc):
        p = plc("crossing.st")           # built with `talvane build`, once per session
        p.force("BUTTON", True)
        p.becomes("WALK", True, within=5)
        assert p["CAR_RED"] is True

`plc(FILE.st, ...)` builds the ST sources (relative paths are taken from the
test file's folder) with the talvane program's `build` command into a
folder of the session, once per set of sources and their modification
times; `plc(library=PATH)` takes an application library that is built
already (its names file beside it); `plc()` takes the library of
$TALVANE_LIBRARY. Each call loads a copy of the library made in the test's
own temporary folder (`tmp_path`), so that every test starts from fresh
state, and returns its `Stepper`, whose retain files are kept in `tmp_path`
too: no test sees another's state. Step mode ends at the end of the test.

The talvane program is $TALVANE_PROGRAM, else `talvane` on the PATH, else
the one beside the default library of the build tree. Without one that has
the `build` command, a test that asks for a `.st` file is skipped.
"""

import os
import re
import shutil
import subprocess

import pytest

from . import runtime as _runtime
from . import names as _names

ENV_PROGRAM = "TALVANE_PROGRAM"


class BuildError(Exception):
    """The ST compiler refused the program."""


def _find_program():
    given = os.environ.get(ENV_PROGRAM)
    if given:
        return given
    on_path = shutil.which("talvane")
    if on_path:
        return on_path
    beside = os.path.join(os.path.dirname(os.path.abspath(_runtime.default_library_path())), "talvane")
    return beside if os.access(beside, os.X_OK) else None


def _library_name(sources):
    # lib<NAME>.so: the first source's stem, as an identifier.
    stem = os.path.splitext(os.path.basename(sources[0]))[0]
    return re.sub(r"[^A-Za-z0-9_]", "_", stem) or "plc"


class _Builds:
    """The libraries built in this session, by their sources and the sources'
    modification times (an edited file is built again)."""

    def __init__(self, factory):
        self._factory = factory
        self._built = {}

    def library_for(self, sources, name):
        key = (tuple((s, os.stat(s).st_mtime_ns, os.stat(s).st_size) for s in sources), name)
        if key not in self._built:
            self._built[key] = self._build(sources, name)
        outcome = self._built[key]
        if isinstance(outcome, BaseException):
            raise outcome
        return outcome

    def _build(self, sources, name):
        program = _find_program()
        if program is None:
            return pytest.skip.Exception(
                "the ST compiler is not available: no talvane program (set %s or put talvane on the PATH)"
                % ENV_PROGRAM
            )
        out = str(self._factory.mktemp("talvane-build-" + name))
        command = [program, "build", "-o", out, "--name", name] + list(sources)
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        except OSError as e:
            return pytest.skip.Exception("the ST compiler is not available: cannot run %s: %s" % (program, e))
        if done.returncode != 0:
            if "unknown command" in done.stdout:
                return pytest.skip.Exception(
                    "the ST compiler is not available: %s has no build command" % program
                )
            return BuildError("talvane build of %s failed (exit %d):\n%s"
                              % (" ".join(sources), done.returncode, done.stdout.rstrip()))
        path = os.path.join(out, "lib%s.so" % name)
        if not os.path.exists(path):
            return BuildError("talvane build of %s wrote no %s:\n%s" % (" ".join(sources), path, done.stdout))
        return path


@pytest.fixture(scope="session")
def talvane_builds(tmp_path_factory):
    """The session's cache of built libraries (used by `plc`)."""
    return _Builds(tmp_path_factory)


def _test_folder(request):
    path = getattr(request, "path", None)  # pytest 7 and later
    if path is None:
        path = request.fspath
    return os.path.dirname(str(path))


@pytest.fixture
def plc(request, tmp_path, talvane_builds):
    """A callable that gives a PLC program in step mode: `plc("prog.st", ...)`,
    `plc(library="path/libNAME.so")` or `plc()` ($TALVANE_LIBRARY); keyword
    `start` sets the virtual clock's first instant. See the module's text."""
    opened = []

    def open_plc(*sources, library=None, names=None, start=None):
        if sources and library is not None:
            raise TypeError("plc() takes ST sources or library=, not both")
        if sources:
            here = _test_folder(request)
            paths = [os.path.abspath(os.path.join(here, s)) for s in sources]
            missing = [p for p in paths if not os.path.exists(p)]
            if missing:
                raise FileNotFoundError("no ST source %s" % ", ".join(missing))
            library = talvane_builds.library_for(paths, _library_name(paths))
        elif library is None:
            library = _runtime.default_library_path()
        library = os.path.abspath(str(library))
        names = os.path.abspath(str(names)) if names is not None else _names.names_file_for(library)
        for f in (library, names):
            if not os.path.exists(f):
                raise FileNotFoundError("no %s" % f)
        # A copy per call, in a folder of its own under the test's folder: the
        # loader shares one runtime per file, and a fresh file is a fresh one.
        folder = tmp_path / ("plc-%d" % len(opened))
        folder.mkdir()
        copy = str(folder / os.path.basename(library))
        shutil.copyfile(library, copy)
        shutil.copyfile(names, _names.names_file_for(copy))
        sim = _runtime.Library(copy).step_mode(start=start, workdir=str(tmp_path))
        opened.append(sim)
        return sim

    yield open_plc
    for sim in reversed(opened):
        sim.close()
