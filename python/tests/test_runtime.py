"""The runtime on its own cycle thread: start and stop, forcing and tracing by
name, the log and the cycle statistics. Nothing here depends on timing
beyond generous bounds for a trace to arrive."""

import datetime

import pytest

import talvane

ms = lambda n: datetime.timedelta(milliseconds=n)  # noqa: E731


def take(plc, count):
    samples = []
    for sample in plc.traces(timeout=10):
        samples.append(sample)
        if len(samples) == count:
            break
    return samples


def test_forced_ring_sounds_in_bursts(lib):
    with lib.start(force={"RING_REQUEST": True}, trace=["BELL_OUT", "BLINK1", "BLINK2"]) as plc:
        samples = take(plc, 80)
        assert plc.running
    assert not plc.running
    ticks = [s.tick for s in samples]
    assert ticks == sorted(ticks) and len(set(ticks)) == len(ticks)
    for s in samples:
        assert s["RING_REQUEST"] is True  # forced variables are traced too
        assert s["BELL_OUT"] == (s["BLINK1"] and s["BLINK2"])
    assert any(s["BLINK2"] for s in samples) and not all(s["BLINK2"] for s in samples)


def test_force_and_release_while_running(lib):
    with lib.start(trace=["BELL_OUT"]) as plc:
        assert all("RING_REQUEST" not in s for s in take(plc, 2))
        plc.force("FAST_ON", ms(40))
        assert plc.read("FAST_ON") == ms(40)
        assert plc.read("BELL0.ON_TIME2") == ms(40)  # the program copies it in
        plc.release("FAST_ON")
        plc.clear_traces()
        for sample in take(plc, 3):
            if "FAST_ON" not in sample:
                break
        else:
            pytest.fail("a released variable that is not traced stays in the traces")
        plc.force("RING_REQUEST", True)
        plc.release("RING_REQUEST")
        assert plc.read("RING_REQUEST") is True  # nothing writes it: it keeps the value


def test_every_sample_after_a_change_has_the_new_layout(lib):
    with lib.start(trace=["BELL_OUT"]) as plc:
        take(plc, 2)
        plc.trace("SLOW_OFF", "FAST_OFF")
        plc.clear_traces()
        for s in take(plc, 5):
            assert set(s.values) >= {"RES0.INSTANCE0.SLOW_OFF", "RES0.INSTANCE0.FAST_OFF"}
            assert s["SLOW_OFF"] == ms(1000)
        assert plc.traces_unreadable == 0


def test_strings_and_other_types_are_refused_where_they_do_not_fit(lib):
    with lib.start() as plc:
        with pytest.raises(TypeError):
            plc.force("SLOW_OFF", 1000)
        with pytest.raises(talvane.NamesError):
            plc.trace("NO_SUCH_VARIABLE")


def test_traces_end_after_the_stop(lib):
    plc = lib.start(trace=["BELL_OUT"])
    take(plc, 1)
    plc.stop()
    plc.stop()  # harmless
    remaining = list(plc.traces(timeout=1))  # what was received, then the end
    assert all(s.tick > 0 for s in remaining)


def test_log_records_once_each_in_order(lib):
    with lib.start() as plc:
        for n in range(3):
            assert lib.log_message(2, "info %d" % n)
        assert lib.log_message(0, "bad")
        records = plc.log()
        assert [(r.level, r.text) for r in records] == [(0, "bad"), (2, "info 0"), (2, "info 1"), (2, "info 2")]
        assert plc.log() == []
        assert plc.log(max_level=0) == []
        assert records[0].time.year >= 2020


def test_cycle_statistics(lib):
    lib.reset_cycle_stats()
    with lib.start(trace=["BELL_OUT"]) as plc:
        take(plc, 5)
        stats = plc.cycle_stats()
    if stats is None:
        pytest.skip("this library keeps no cycle statistics")
    assert stats.cycles >= 4
    assert stats.latency.count == stats.cycles
    assert sum(stats.execution.histogram) == stats.execution.count
    assert 0 <= stats.execution.min_ns <= stats.execution.mean_ns <= stats.execution.max_ns


def test_plc_id_and_restart_continue_the_tick(lib):
    with lib.start(plc_id="0A1B", trace=["BELL_OUT"]) as plc:
        first = take(plc, 2)[-1].tick
    with lib.start(trace=["BELL_OUT"]) as plc:
        assert take(plc, 1)[0].tick > first


def test_a_new_session_starts_without_the_marks_of_the_last(lib):
    with lib.start(force={"FAST_OFF": ms(40)}) as plc:
        take(plc, 1)
    with pytest.raises(talvane.TalvaneError, match="has stopped"):
        plc.force("RING_REQUEST", True)
    with lib.step_mode() as sim:
        assert sim.flags("FAST_OFF") & 0x03 == 0
        assert sim["FAST_OFF"] == ms(100)
    with lib.start(trace=["BELL_OUT"]) as plc:
        assert all("FAST_OFF" not in s for s in take(plc, 3))


def test_records_the_ring_overwrote_count_as_lost(lib):
    with lib.step_mode() as sim:
        text = "x" * 1000
        for _ in range(40):  # 40 kB into a ring of 16 kB
            assert lib.log_message(3, text)
        records = sim.log()
        # The oldest record still chained may have its body partly overwritten
        # by the newest (the ring checks headers only); the others are whole.
        assert len(records) >= 2 and all(r.text == text for r in records[1:])
        assert sim.log_lost + len(records) == 40
        assert sim.log_lost >= 40 - 17  # 16 records of 1020 bytes fit, and a part of one more
        assert [r.index for r in records] == list(range(40 - len(records), 40))


class _HeldLog:
    """Stands between the reader and GetLogMessage, to show it records that
    read as unavailable the way a real ring makes them: `held` (a writer
    preempted between its reservation and its header) breaks the chain for
    every record; `gone` indexes were overwritten while the newest reads
    whole; `writer_at` is an index whose first read finds a new writer at
    work (it logs one more record meanwhile)."""

    def __init__(self, lib, held=False, gone=(), writer_at=None):
        self._lib = lib
        self._real = lib._GetLogMessage
        self.held = held
        self._gone = set(gone)
        self._writer_at = writer_at

    def __call__(self, level, index, *rest):
        if self.held or index in self._gone:
            return 0
        if index == self._writer_at:
            self._writer_at = None
            assert self._lib.log_message(2, "late")
            return 0
        return self._real(level, index, *rest)


# (case, texts logged, what the fake does, reads while it does so, texts
#  read in all once it is released, records lost)
_UNREADABLE_RECORDS = [
    # A record whose write stays in progress for many reads is waited for,
    # not given up on: neither it nor the older records behind it are lost.
    ("in progress, several records", ["a", "b", "c"], dict(held=True), 6, ["a", "b", "c"], 0),
    ("in progress, the only record", ["a"], dict(held=True), 6, ["a"], 0),
    # Overwritten (the newest reads whole): lost at once, the rest is read.
    ("overwritten", ["a", "b", "c"], dict(gone={0}), 1, ["b", "c"], 1),
    # A new writer came between the reads: nothing is concluded yet.
    ("a new writer meanwhile", ["a", "b", "c"], dict(writer_at=0), 1, ["a", "b", "c", "late"], 0),
]


@pytest.mark.parametrize(
    "logged, fake, reads, texts, lost",
    [case[1:] for case in _UNREADABLE_RECORDS],
    ids=[case[0] for case in _UNREADABLE_RECORDS],
)
def test_unreadable_records_are_waited_for_until_overwritten(lib, monkeypatch, logged, fake, reads, texts, lost):
    with lib.start() as plc:
        for text in logged:
            assert lib.log_message(2, text)
        held = _HeldLog(lib, **fake)
        monkeypatch.setattr(lib, "_GetLogMessage", held)
        got = []
        for _ in range(reads):
            got += plc.log()
        held.held = False  # the preempted writer finishes
        got += plc.log()
        assert [r.text for r in got] == texts
        assert [r.index for r in got] == sorted(r.index for r in got)
        assert plc.log_lost == lost


def test_a_record_still_unreadable_after_the_stop_is_lost(lib, monkeypatch):
    with lib.start() as plc:
        assert lib.log_message(2, "a")
        monkeypatch.setattr(lib, "_GetLogMessage", _HeldLog(lib, held=True))
        assert plc.log() == []
    # Nothing writes any more: the record will never read whole.
    assert plc.log() == []
    assert plc.log_lost == 1
