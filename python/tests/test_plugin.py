"""The pytest plugin (talvane.pytest_plugin) in sessions of its own, run
inline by pytester: the plc fixture over a built library and over ST
sources through a stand-in for `talvane build`, the isolation of tests from
each other, the session's build cache, and the step-mode checks."""

import os
import sys
import textwrap

import pytest

import talvane

# A stand-in for the talvane program: `build -o DIR --name NAME FILE.st...`
# "compiles" by copying the bell, and counts its builds in a file; any other
# command is refused the way the real program refuses an unknown one.
FAKE_PROGRAM = """#!{python}
import os, shutil, sys
args = sys.argv[1:]
if not args or args[0] != "build":
    print("talvane: unknown command " + repr(args[0] if args else "") + "; the commands are run and vars")
    sys.exit(2)
out = args[args.index("-o") + 1]
name = args[args.index("--name") + 1]
sources = [a for a in args if a.endswith(".st")]
if any("syntax error" in open(s).read() for s in sources):
    print(sources[0] + ":1:1: error: syntax error")
    sys.exit(1)
with open(os.environ["FAKE_BUILD_LOG"], "a") as log:
    log.write(" ".join(os.path.basename(s) for s in sources) + "\\n")
lib = os.environ["FAKE_BELL"]
shutil.copyfile(lib, os.path.join(out, "lib" + name + ".so"))
shutil.copyfile(lib[: -len("libtalvane.so")] + "talvane.variables.csv", os.path.join(out, name + ".variables.csv"))
"""


@pytest.fixture
def session(library_path, pytester, tmp_path, monkeypatch):
    """Runs a test file of its own in an inline pytest session with the plugin;
    returns (run, build log path)."""
    program = tmp_path / "fake-talvane"
    program.write_text(FAKE_PROGRAM.format(python=sys.executable))
    program.chmod(0o755)
    log = tmp_path / "builds.log"
    monkeypatch.setenv("TALVANE_PROGRAM", str(program))
    monkeypatch.setenv("FAKE_BUILD_LOG", str(log))
    monkeypatch.setenv("FAKE_BELL", library_path)
    monkeypatch.setenv("TALVANE_LIBRARY", library_path)
    # The plugin by name only: an installed copy's entry point would register
    # the same module a second time.
    monkeypatch.setenv("PYTEST_DISABLE_PLUGIN_AUTOLOAD", "1")

    def run(source, *files):
        for name, text in files:
            pytester.path.joinpath(name).write_text(text)
        pytester.makepyfile(test_it=textwrap.dedent(source))
        return pytester.runpytest_inprocess("-p", "talvane.pytest_plugin", "-p", "no:cacheprovider", "-rs")

    return run, log


def test_a_built_library_in_step_mode_with_the_hosts_short_names(session):
    run, _ = session
    result = run("""
        import os

        def test_ring(plc, tmp_path):
            p = plc(library=os.environ["FAKE_BELL"])
            p.force("RING_REQUEST", True)
            p.step(54)
            assert p["BELL_OUT"] is True and p.read("OFF_TMR1.Q") is not None
            p.release("RING_REQUEST")
            p.write("RING_REQUEST", False)
            assert p.elapsed.total_seconds() == 54 * 0.02
            assert p.log() == []
            # The library the test runs is its own copy, in its own folder.
            assert p.library.path.startswith(str(tmp_path))
            assert p.workdir == str(tmp_path)
    """)
    result.assert_outcomes(passed=1)


def test_tests_never_see_each_others_state(session):
    run, _ = session
    result = run("""
        def test_first(plc):
            p = plc()
            p.write("FAST_ON", __import__("datetime").timedelta(seconds=3))
            p.force("RING_REQUEST", True)
            p.step(10)

        def test_second(plc):
            p = plc()
            assert p.tick == 0
            assert p["FAST_ON"].total_seconds() == 0.1
            assert p["RING_REQUEST"] is False

        def test_two_copies_in_one_test(plc):
            a, b = plc(), plc()
            a.force("RING_REQUEST", True)
            a.step(6)
            assert a["BLINK2"] is True and b["BLINK2"] is False and b.tick == 0
    """)
    result.assert_outcomes(passed=3)


def test_st_sources_are_built_once_per_session_and_again_when_edited(session):
    run, log = session
    result = run("""
        import os, time

        def test_one(plc):
            assert plc("crossing.st").tick == 0

        def test_two(plc):
            assert plc("crossing.st").tick == 0

        def test_edited(plc):
            st = os.path.join(os.path.dirname(__file__), "crossing.st")
            stat = os.stat(st)
            os.utime(st, ns=(stat.st_atime_ns, stat.st_mtime_ns + 1_000_000_000))
            plc("crossing.st")

        def test_other_program(plc):
            plc("crossing.st", "lights.st")
    """, ("crossing.st", "PROGRAM crossing END_PROGRAM\n"), ("lights.st", "FUNCTION_BLOCK lights END_FUNCTION_BLOCK\n"))
    result.assert_outcomes(passed=4)
    assert log.read_text().splitlines() == ["crossing.st", "crossing.st", "crossing.st lights.st"]


def test_a_refused_program_fails_the_test_with_the_compilers_message(session):
    run, _ = session
    result = run("""
        def test_it(plc):
            plc("broken.st")
    """, ("broken.st", "syntax error\n"))
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(["*talvane build of *broken.st failed (exit 1)*", "*broken.st:1:1: error: syntax error*"])


@pytest.mark.parametrize(
    "program, reason",
    [
        ("{fake}", "*the ST compiler is not available: * has no build command*"),
        ("/nonexistent/talvane", "*the ST compiler is not available: cannot run /nonexistent/talvane*"),
    ],
)
def test_without_the_st_compiler_a_st_test_is_skipped(session, monkeypatch, tmp_path, program, reason):
    run, _ = session
    if program == "{fake}":
        # A talvane program of before the build command.
        old = tmp_path / "old-talvane"
        old.write_text("#!/bin/sh\necho \"talvane: unknown command '$1'; the commands are run and vars\"; exit 2\n")
        old.chmod(0o755)
        program = str(old)
    monkeypatch.setenv("TALVANE_PROGRAM", program)
    result = run("""
        def test_it(plc):
            plc("crossing.st")
    """, ("crossing.st", "PROGRAM crossing END_PROGRAM\n"))
    result.assert_outcomes(skipped=1)
    result.stdout.fnmatch_lines([reason])


def test_retain_files_stay_in_the_tests_folder(session, library_path):
    marks = os.path.join(os.path.dirname(library_path), "tests", "retain_marks", "libtalvane_marks.so")
    if not os.path.exists(marks):
        pytest.skip("the retain-marks application is not built (%s)" % marks)
    run, _ = session
    result = run("""
        import os

        def test_saves_here(plc, tmp_path):
            here = os.getcwd()
            p = plc(library=%r)
            p.step(2)
            assert os.getcwd() == here
            assert os.path.exists(tmp_path / "retain_buffer_file")
            assert not os.path.exists(os.path.join(here, "retain_buffer_file"))
    """ % marks)
    result.assert_outcomes(passed=1)


def test_checks_pass_and_say_where_the_program_went_astray(session):
    run, _ = session
    result = run("""
        import datetime
        import pytest
        from talvane.checks import waveform

        def test_passing(plc):
            p = plc()
            p.force("RING_REQUEST", True)
            assert p.value_after(5, "BLINK2") is False
            assert waveform(p.trace("BLINK2", 8)) == "11111100"
            assert p.trace(["BLINK2", "BELL_OUT"], 1) == [(False, False)]
            took = p.becomes("BELL_OUT", True, within=datetime.timedelta(seconds=1.2))
            assert took == datetime.timedelta(milliseconds=20 * 40)
            assert p.becomes("BELL_OUT", True, cycles=0) == datetime.timedelta(0)  # holds already
            p.stays("RING_REQUEST", True, 20)

        def test_too_slow(plc):
            p = plc()
            p.force("RING_REQUEST", True)
            p.becomes("BELL_OUT", True, within=1.0)

        def test_leaves(plc):
            p = plc()
            p.force("RING_REQUEST", True)
            p.stays("BLINK2", False, 10)

        def test_needs_a_bound(plc):
            with pytest.raises(ValueError):
                plc().becomes("BELL_OUT")
    """)
    result.assert_outcomes(passed=2, failed=2)
    result.stdout.fnmatch_lines([
        "*AssertionError: BELL_OUT did not become True within 0:00:01 (50 cycles, up to virtual time 0:00:01)*",
        "*AssertionError: BLINK2 left False after 6 of 10 cycles (virtual time 0:00:00.120000): True*",
    ])


def test_every_public_call_has_a_docstring():
    import inspect

    from talvane import checks, library, names, pytest_plugin, values

    missing = []
    for module in (talvane, library, names, values, checks, pytest_plugin):
        for name, obj in vars(module).items():
            if name.startswith("_") or getattr(obj, "__module__", None) != module.__name__:
                continue
            if inspect.isfunction(obj) or inspect.isclass(obj):
                if not inspect.getdoc(obj):
                    missing.append("%s.%s" % (module.__name__, name))
            if inspect.isclass(obj):
                for member, value in vars(obj).items():
                    if member.startswith("_"):
                        continue
                    if isinstance(value, property):
                        value = value.fget
                    if inspect.isfunction(value) and not value.__doc__:
                        missing.append("%s.%s.%s" % (module.__name__, name, member))
    assert missing == []
