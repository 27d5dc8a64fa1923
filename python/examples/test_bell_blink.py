"""An example of unit-testing a PLC program with talvane's step mode: copy it
beside your own tests and change the names and the expected pattern.

The library comes from $TALVANE_LIBRARY (with its names file beside it).
Step mode runs the program without its cycle thread or real timer: each
step() moves a virtual clock on by one cycle period and runs one scan cycle,
so timers see exact times and the test is as fast as the machine.

Run it with:  TALVANE_LIBRARY=/path/to/libtalvane.so python3 -m pytest test_bell_blink.py
"""

import pytest

import talvane


@pytest.fixture
def plc(tmp_path, monkeypatch):
    library = talvane.Library(private_copy=True)  # a fresh runtime per test
    monkeypatch.chdir(tmp_path)  # any retain file stays in the test's folder
    with library.step_mode() as sim:
        yield sim


# The bell, counted in 20 ms cycles from the first cycle in which the ring
# request is TRUE (cycle 0): the slow blinker pauses 50 cycles, then is on
# 51 and off 51; the fast one pauses 5, then is on 6 and off 6. The bell
# sounds while both are on.
def slow(k):
    return k >= 50 and (k - 50) % 102 < 51


def fast(k):
    return k >= 5 and (k - 5) % 12 < 6


def test_bell_rings_in_bursts_cycle_by_cycle(plc):
    plc.force("RING_REQUEST", True)
    for k in range(3 * 102):
        plc.step()
        assert plc["BLINK1"] == slow(k), "BLINK1 in cycle %d" % k
        assert plc["BLINK2"] == fast(k), "BLINK2 in cycle %d" % k
        assert plc["BELL_OUT"] == (slow(k) and fast(k)), "BELL_OUT in cycle %d" % k


def test_bell_is_silent_without_a_request(plc):
    for k in range(200):
        plc.step()
        assert plc["BELL_OUT"] is False, "cycle %d" % k


def test_releasing_the_request_silences_at_once(plc):
    plc.force("RING_REQUEST", True)
    plc.step(60)
    plc.force("RING_REQUEST", False)
    plc.step()
    assert not (plc["BLINK1"] or plc["BLINK2"] or plc["BELL_OUT"])
