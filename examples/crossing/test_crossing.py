"""The crossing's behaviour, checked with talvane's pytest plugin: the plc
fixture builds crossing.st (once per session, with `talvane build`) and
gives each test a fresh copy in step mode, on a virtual clock.

    python3 -m pytest test_crossing.py       # the talvane module installed
"""

from datetime import timedelta


def test_the_cars_keep_green_until_someone_presses(plc):
    p = plc("crossing.st")
    p.stays("CAR_GREEN", True, 100)
    assert p["WALK"] is False


def test_a_press_gives_the_pedestrians_walk_then_the_cars_green_again(plc):
    p = plc("crossing.st")
    p.write("BUTTON", True)  # pressed for one cycle, as the push button does
    p.step()
    p.write("BUTTON", False)
    assert p["CAR_AMBER"] is True
    took = p.becomes("WALK", True, within=timedelta(seconds=4))
    assert took >= timedelta(seconds=3)  # the amber phase
    assert p["CAR_RED"] is True and p["CAR_GREEN"] is False
    p.becomes("WALK", False, within=timedelta(seconds=9))
    p.becomes("CAR_GREEN", True, within=timedelta(seconds=3))


def test_a_held_button_is_one_request(plc):
    p = plc("crossing.st")
    p.force("BUTTON", True)
    p.becomes("WALK", True, within=timedelta(seconds=4))
    p.release("BUTTON")
    p.write("BUTTON", False)
    p.becomes("CAR_GREEN", True, within=timedelta(seconds=11))
    p.stays("CAR_GREEN", True, 50)  # the held press was served once
