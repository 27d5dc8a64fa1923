"""Step mode: the bell driven cycle by cycle on a virtual clock, with no cycle
thread. The blink pattern itself is the example test (examples/)."""

import datetime

import pytest

import talvane

ms = lambda n: datetime.timedelta(milliseconds=n)  # noqa: E731


def test_init_gives_the_initial_values(lib):
    with lib.step_mode() as sim:
        assert sim.tick == 0 or sim.cycles == 0
        assert sim["SLOW_OFF"] == ms(1000)
        assert sim["FAST_ON"] == ms(100)
        assert sim["BELL0.EN"] is True
        assert sim["RING_REQUEST"] is False


def test_the_virtual_clock_reaches_the_timers(lib):
    start = datetime.datetime(2030, 6, 1, 12, 0, tzinfo=datetime.timezone.utc)
    with lib.step_mode(start=start) as sim:
        sim.force("RING_REQUEST", True)
        sim.step()
        # The cycle's NOW is one period after the start.
        assert sim["OFF_TMR2.NOW"] == ms(20) + (start - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc))
        sim.step(2)
        assert sim["OFF_TMR2.ET"] == ms(40)
        sim.step(1, period=ms(7))  # a cycle of another length
        assert sim["OFF_TMR2.ET"] == ms(47)
        assert sim.elapsed == ms(67)


def test_a_clock_step_without_a_cycle_moves_the_timers_on(lib):
    with lib.step_mode() as sim:
        sim.force("RING_REQUEST", True)
        sim.step()
        sim.advance(ms(80))  # the wall clock jumps; no cycle runs
        assert sim["OFF_TMR2.Q"] is False
        sim.step()
        assert sim["BLINK2"] is True  # 100 ms elapsed in two cycles


def test_force_release_and_write(lib):
    with lib.step_mode() as sim:
        sim.force("FAST_OFF", ms(40))  # the program copies it in every cycle
        assert sim.flags("FAST_OFF") & 0x03 == 0x03  # traced and forced
        sim.write("RING_REQUEST", True)  # an input nobody writes: stays
        sim.step(3)
        assert sim["BLINK2"] is True  # after 2 cycles instead of 5
        sim.write("FAST_OFF", ms(500))  # forced: a plain write changes nothing
        assert sim["FAST_OFF"] == ms(40)
        sim.release("FAST_OFF")
        assert sim.flags("FAST_OFF") & 0x03 == 0
        assert sim["FAST_OFF"] == ms(40)  # released: the value stays until written
        sim.force("BELL_OUT", True)
        sim.write("RING_REQUEST", False)
        sim.step()
        assert sim["BELL_OUT"] is True and sim["BELL0.SOUND"] is False


def test_forced_enable_freezes_the_bell(lib):
    with lib.step_mode() as sim:
        sim.write("RING_REQUEST", True)
        sim.step(7)
        frozen = sim["BELL0.BLINK2"]
        sim.force("BELL0.EN", False)
        sim.step(20)
        assert sim["BELL0.ENO"] is False
        assert sim["BELL0.BLINK2"] == frozen


def test_the_log_in_step_mode(lib):
    with lib.step_mode() as sim:
        assert lib.log_message(1, "from the host")
        records = sim.log()
        assert [(r.level_name, r.text) for r in records] == [("WARNING", "from the host")]
        assert sim.log() == []  # each record once


def test_modes_exclude_each_other(lib):
    with lib.step_mode() as sim:
        with pytest.raises(talvane.TalvaneError, match="already stepping"):
            lib.start()
        with pytest.raises(talvane.TalvaneError, match="already stepping"):
            lib.step_mode()
        sim.step()
    with lib.start():
        with pytest.raises(talvane.TalvaneError, match="already running"):
            lib.step_mode()
    with lib.step_mode() as sim:  # free again after the stop
        sim.step()
    with pytest.raises(talvane.TalvaneError, match="step mode has ended"):
        sim.step()


def test_unknown_names_and_bad_values_are_refused(lib):
    with lib.step_mode() as sim:
        with pytest.raises(talvane.NamesError, match="ambiguous variable 'Q'"):
            sim.read("Q")
        with pytest.raises(TypeError):
            sim.force("RING_REQUEST", "yes")
        with pytest.raises(ValueError):
            sim.force("OFF_TMR1.MODE", 300)


def test_step_mode_refuses_a_cycle_thread_started_elsewhere(lib):
    assert lib._startPLC(0, None) == 0  # as a C host in the same process would
    try:
        with pytest.raises(talvane.TalvaneError, match="cycle thread is running"):
            lib.step_mode()
    finally:
        lib._stopPLC()
    with lib.step_mode() as sim:
        sim.step()
