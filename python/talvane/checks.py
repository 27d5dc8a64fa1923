"""Checks of a program driven in step mode (a `Stepper`): the value of a
variable after some cycles, a condition that must come within a time, and
the trace of a variable over cycles. Each helper steps the program itself
and, on failure, raises AssertionError with what it saw, so that a pytest
report says at which cycle and virtual time the program went astray.

    from talvane.checks import value_after, becomes, trace

    assert value_after(sim, 5, "BELL_OUT") is False
    t = becomes(sim, "BELL_OUT", True, within=timedelta(seconds=2))
    assert trace(sim, "BLINK2", 12) == [False] * 5 + [True] * 6 + [False]

The `Stepper` has the same helpers as methods (`sim.value_after(...)`).
"""

import datetime


def _as_delta(within, sim):
    if isinstance(within, datetime.timedelta):
        return within
    if isinstance(within, (int, float)):
        return datetime.timedelta(seconds=within)
    raise TypeError("within must be a timedelta or seconds, not %r" % (within,))


def value_after(sim, cycles, name):
    """Steps `cycles` cycles, then returns the variable's value."""
    if cycles < 0:
        raise ValueError("cycles must be 0 or more, not %d" % cycles)
    sim.step(cycles)
    return sim.read(name)


def becomes(sim, name, value=True, within=None, cycles=None):
    """Steps until the variable equals `value` (a callable: until it returns
    true for the variable's value), for at most `within` virtual time (a
    timedelta, or seconds) or `cycles` cycles; at least one bound must be
    given. Checks before the first step too, so a value that holds already
    passes with 0 cycles. Returns the virtual time it took (a timedelta, from
    the call). Raises AssertionError with the last values seen when the bound
    passes first."""
    if within is None and cycles is None:
        raise ValueError("becomes() needs a bound: within= or cycles=")
    test = value if callable(value) else (lambda v: v == value)
    wanted = value.__name__ if callable(value) else repr(value)
    limit = _as_delta(within, sim) if within is not None else None
    started = sim.elapsed
    seen = []
    done = 0
    while True:
        current = sim.read(name)
        seen.append(current)
        del seen[:-8]
        if test(current):
            return sim.elapsed - started
        if cycles is not None and done >= cycles:
            break
        if limit is not None and sim.elapsed - started + sim.period > limit:
            break
        sim.step()
        done += 1
    raise AssertionError(
        "%s did not become %s within %s (%d cycles, up to virtual time %s); last values: %s"
        % (name, wanted, limit if limit is not None else "%d cycles" % cycles, done, sim.elapsed,
           ", ".join(repr(v) for v in seen))
    )


def stays(sim, name, value, cycles):
    """Steps `cycles` cycles and asserts that the variable equals `value` after
    each (and before the first). Raises AssertionError at the first cycle
    where it does not."""
    for k in range(cycles + 1):
        if k:
            sim.step()
        current = sim.read(name)
        if current != value:
            raise AssertionError(
                "%s left %r after %d of %d cycles (virtual time %s): %r" % (name, value, k, cycles, sim.elapsed, current)
            )


def trace(sim, names, cycles):
    """Steps `cycles` cycles and records the value after each: for one name a
    list of its values, for a list of names a list of tuples, one per cycle."""
    single = isinstance(names, str)
    wanted = [names] if single else list(names)
    rows = []
    for _ in range(cycles):
        sim.step()
        values = tuple(sim.read(n) for n in wanted)
        rows.append(values[0] if single else values)
    return rows


def waveform(values):
    """A BOOL trace as a string of 0 and 1 (`"0011100"`), for compact
    asserts and readable failure messages."""
    return "".join("1" if v else "0" for v in values)
