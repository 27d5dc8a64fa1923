"""The evaluator hook: the Python test application asks its questions, the
hook answers them, and the answers reach the program."""

import threading

import talvane


def test_questions_are_answered(pyapp):
    reported = threading.Event()
    counter = iter(range(1000))
    namespace = {"next_count": lambda: next(counter), "report": lambda: reported.set() or "reported"}
    with pyapp.start(evaluator=talvane.python_evaluator(namespace)) as plc:
        assert reported.wait(60), "the program never reported"
        assert plc.read("MUL_RESULT") == "42"
        assert plc.read("TEXT_RESULT") == "ababab"
        assert plc.read("GEAR_RESULT") == "1024"
        assert plc.python_requests > 0


def test_a_failing_text_answers_with_its_exception(pyapp):
    answered = threading.Event()
    counter = iter(range(1000))

    def evaluator(text):
        if text == "report()":
            answered.set()
        if text == "6*7":
            return 1 / 0
        return next(counter)  # the poll waits for answers that differ

    with pyapp.start(evaluator=evaluator) as plc:
        assert answered.wait(60)
        assert plc.read("MUL_RESULT") == "ZeroDivisionError: division by zero"
        assert plc.evaluator_errors >= 1
