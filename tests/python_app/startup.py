# What the Python test application's texts call, defined in the evaluator's
# namespace before its first request:
#   talvane run --library <build>/tests/python_app/libtalvane_pyapp.so \
#       --python-startup tests/python_app/startup.py
# The poll asks next_count() until it has had 30 different answers; REPORT
# asks report() once everything else is in.
_count = 0


def next_count():
    global _count
    _count += 1
    return _count


def report():
    return 'reported'
