"""Fixtures: the library under test comes from $TALVANE_LIBRARY (default: the
release build tree's libtalvane.so); each test gets a private copy of it, so
that every test starts from a freshly loaded runtime, as the library's state
is process-wide. The Python test application (for the evaluator) is looked
for beside it in the build tree, or at $TALVANE_PYAPP_LIBRARY."""

import os

import pytest

import talvane

# The plugin's tests run sessions of their own (test_plugin.py).
pytest_plugins = ["pytester"]


def _library_path():
    path = os.path.abspath(talvane.default_library_path())
    if not os.path.exists(path):
        pytest.exit(
            "no library at %s: build it (scripts/build.sh release) or set %s" % (path, talvane.ENV_LIBRARY),
            returncode=4,
        )
    return path


@pytest.fixture
def library_path():
    return _library_path()


@pytest.fixture
def lib(library_path, tmp_path, monkeypatch):
    # A retain file, if the program had retained variables, would go to the
    # current directory: keep it in the test's own.
    monkeypatch.chdir(tmp_path)
    return talvane.Library(library_path, private_copy=True)


@pytest.fixture
def pyapp(library_path, tmp_path, monkeypatch):
    path = os.environ.get("TALVANE_PYAPP_LIBRARY") or os.path.join(
        os.path.dirname(library_path), "tests", "python_app", "libtalvane_pyapp.so"
    )
    if not os.path.exists(path):
        pytest.skip("the Python test application is not built (%s)" % path)
    monkeypatch.chdir(tmp_path)
    return talvane.Library(path, private_copy=True)
