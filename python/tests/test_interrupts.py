"""States the module must never get stuck in: a KeyboardInterrupt inside
stop() or right after a start, traces while the registered set changes
faster than once per cycle, and errors that name the file or the argument
at fault."""

import threading

import pytest

import talvane


def test_an_interrupted_stop_is_completed_by_a_second_one(lib, monkeypatch):
    plc = lib.start(trace=["BELL_OUT"])
    next(plc.traces(timeout=10))
    real_join = threading.Thread.join
    calls = []

    def interrupted_join(thread, timeout=None):
        if not calls:
            calls.append(thread)
            raise KeyboardInterrupt
        return real_join(thread, timeout)

    monkeypatch.setattr(threading.Thread, "join", interrupted_join)
    with pytest.raises(KeyboardInterrupt):
        plc.stop()
    # Truthful: the stop began, but the library is still held.
    assert not plc.running
    assert not plc.stopped_completely
    with pytest.raises(talvane.TalvaneError, match="already running"):
        lib.start()
    plc.stop()
    assert plc.stopped_completely
    with lib.start(trace=["BELL_OUT"]) as again:
        assert next(again.traces(timeout=10)).tick > 0


def test_an_interrupt_just_after_the_start_stops_the_runtime(lib, monkeypatch):
    real_start = lib._startPLC

    def start_then_interrupt(argc, argv):
        result = real_start(argc, argv)
        raise KeyboardInterrupt

    monkeypatch.setattr(lib, "_startPLC", start_then_interrupt)
    with pytest.raises(KeyboardInterrupt):
        lib.start()
    monkeypatch.setattr(lib, "_startPLC", real_start)
    assert not lib._plc_thread.value, "no cycle thread is left running"
    with lib.start(trace=["BELL_OUT"]) as plc:
        assert next(plc.traces(timeout=10)).tick > 0


def test_traces_keep_coming_while_the_set_changes_all_the_time(lib):
    with lib.start(trace=["BELL_OUT"]) as plc:
        stop = threading.Event()

        def churn():
            names = ["SLOW_OFF", "FAST_OFF", "BLINK1"]
            i = 0
            while not stop.is_set():
                name = names[i % 3]
                plc.trace(name)
                plc.untrace(name)
                i += 1

        changer = threading.Thread(target=churn)
        changer.start()
        try:
            samples = []
            for sample in plc.traces(timeout=5):
                samples.append(sample)
                if len(samples) == 25:
                    break
        finally:
            stop.set()
            changer.join()
        ticks = [s.tick for s in samples]
        assert ticks == sorted(ticks)
        assert all("RES0.INSTANCE0.BELL_OUT" in s.values for s in samples)
        assert plc.traces_unreadable == 0


def test_a_names_file_that_is_not_utf8_is_named(library_path, tmp_path):
    bad = tmp_path / "bad.variables.csv"
    text = open(talvane.names_file_for(library_path), "rb").read()
    bad.write_bytes(text.replace(b"RING_REQUEST", b"RING_\xffREQUEST"))
    with pytest.raises(talvane.NamesError, match="names file .*bad.variables.csv is not UTF-8: byte 0xff at offset"):
        talvane.Library(library_path, names=str(bad), private_copy=True)


@pytest.mark.parametrize(
    "name,value,error,message",
    [
        (None, True, TypeError, "a variable name must be a str or a Variable, not None"),
        (5, True, TypeError, "a variable name must be a str or a Variable, not 5"),
        ("RING_REQUEST", "yes", TypeError, "RES0.INSTANCE0.RING_REQUEST: BOOL takes True or False"),
    ],
)
def test_argument_errors_name_the_argument(lib, name, value, error, message):
    with lib.start() as plc:
        with pytest.raises(error, match=message):
            plc.force(name, value)
    with lib.step_mode() as stepper:
        with pytest.raises(error, match=message):
            stepper.force(name, value)
