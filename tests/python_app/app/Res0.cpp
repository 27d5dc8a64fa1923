// The body of the Python test application's program (its records, init,
// configuration and variable table are generated from pyapp.st).
//
// PYPROG, from its 21st execution on, asks the evaluator MUL_SOURCE; once
// that is answered, it asks a few more one-shot
// questions (PYTHON_EVAL), keeps a PYTHON_POLL asking until it has
// collected POLL_TARGET distinct answers, lets a PYTHON_GEAR fire
// GEAR_TARGET times, and meanwhile runs a probe: a
// PYTHON_EVAL that is armed again one execution after each answer, and whose
// round trip, from the execution that queues it to the one that collects
// the answer, is recorded in cycles. Once everything is in, REPORT asks one
// last question, which tells the host that the program is done.
#include <cstddef>
#include <cstring>

#include "talvane/sdk.h"
#include "pyapp_table.h"

static_assert(PYAPP_EVALUATION_BLOCKS <= TALVANE_PYTHON_EVAL_SLOTS,
              "the bridge needs a request slot for every evaluation block of this application");
static_assert(sizeof(PYPROG) == 5 * sizeof(PYTHON_EVAL) + sizeof(PYTHON_GEAR) + 4 * sizeof(BoolCell) +
                                    10 * sizeof(StringCell) + 12 * sizeof(UintCell) + 4 * sizeof(DintCell),
              "PYPROG: no padding");

namespace {

// EQ on STRING: the same length and the same characters.
bool string_eq(const IEC_STRING &a, const IEC_STRING &b) {
    return a.len == b.len && a.len >= 0 && memcmp(a.body, b.body, static_cast<size_t>(a.len)) == 0;
}

// The first question, MUL_SOURCE, waits this many executions after the
// start; it is never forced by the tests.
constexpr IEC_DINT kQuietExecutions = 20;

IEC_UINT uint_min(IEC_UINT a, IEC_UINT b) { return a < b ? a : b; }
IEC_UINT uint_max(IEC_UINT a, IEC_UINT b) { return a > b ? a : b; }

}  // namespace

extern "C" {

TALVANE_EXPORT void PYPROG_body__(PYPROG *data__) {
    PYPROG &p = *data__;
    SET_VAR(p.CYCLE, p.CYCLE.value + 1);

    const bool asking_first = p.START.value && p.CYCLE.value > kQuietExecutions;
    // The other questions wait for the answer to the first, whatever time
    // that takes: a host forces their sources after startPLC, and an answer
    // means that its evaluator runs, which a host starts only after it has
    // registered its forces (a host preempted after startPLC could otherwise
    // be passed by any number of executions). Read before EVAL_MUL runs, so
    // that the execution which collects the answer still asks nothing more:
    // the host test checks from its first trace that the triggers were low.
    const bool asking = asking_first && p.MUL_RESULT.value.len > 0;

    // One-shot questions: TRIGGER TRUE from the first asking execution on is
    // one rising edge.
    SET_VAR(p.EVAL_MUL.TRIGGER, asking_first);
    SET_VAR(p.EVAL_MUL.SOURCE, p.MUL_SOURCE.value);
    PYTHON_EVAL_body__(&p.EVAL_MUL);
    if (p.EVAL_MUL.DONE.value) SET_VAR(p.MUL_RESULT, p.EVAL_MUL.ANSWER.value);

    SET_VAR(p.EVAL_TEXT.TRIGGER, asking);
    SET_VAR(p.EVAL_TEXT.SOURCE, p.TEXT_SOURCE.value);
    PYTHON_EVAL_body__(&p.EVAL_TEXT);
    if (p.EVAL_TEXT.DONE.value) SET_VAR(p.TEXT_RESULT, p.EVAL_TEXT.ANSWER.value);

    // The poll: every answer differs from the one before, so a new answer is
    // one that differs from POLL_RESULT (DONE pulses can merge).
    SET_VAR(p.POLL_COUNT.TRIGGER, asking && p.POLL_ANSWERS.value < p.POLL_TARGET.value);
    SET_VAR(p.POLL_COUNT.SOURCE, p.POLL_SOURCE.value);
    PYTHON_POLL_body__(&p.POLL_COUNT);
    if (p.POLL_COUNT.DONE.value && !string_eq(p.POLL_COUNT.ANSWER.value, p.POLL_RESULT.value)) {
        SET_VAR(p.POLL_ANSWERS, static_cast<IEC_UINT>(p.POLL_ANSWERS.value + 1));
        SET_VAR(p.POLL_RESULT, p.POLL_COUNT.ANSWER.value);
    }

    // The gear: each answer is one rising edge of its DONE.
    SET_VAR(p.GEAR_POW.EVERY, p.GEAR_EVERY.value);
    SET_VAR(p.GEAR_POW.TRIGGER, asking && p.GEAR_ANSWERS.value < p.GEAR_TARGET.value);
    SET_VAR(p.GEAR_POW.SOURCE, p.GEAR_SOURCE.value);
    PYTHON_GEAR_body__(&p.GEAR_POW);
    if (p.GEAR_POW.DONE.value && !p.GEAR_SEEN.value) {
        SET_VAR(p.GEAR_ANSWERS, static_cast<IEC_UINT>(p.GEAR_ANSWERS.value + 1));
        SET_VAR(p.GEAR_RESULT, p.GEAR_POW.ANSWER.value);
    }
    SET_VAR(p.GEAR_SEEN, p.GEAR_POW.DONE.value);

    // The probe. Armed by a rising edge in the execution after PROBE_TRIGGER
    // was raised; with the lock, that execution queues it.
    const bool quiet = p.MUL_RESULT.value.len > 0 && p.TEXT_RESULT.value.len > 0 &&
                       p.POLL_ANSWERS.value >= p.POLL_TARGET.value && p.GEAR_ANSWERS.value >= p.GEAR_TARGET.value;
    SET_VAR(p.PROBE.TRIGGER, p.PROBE_TRIGGER.value);
    SET_VAR(p.PROBE.SOURCE, p.PROBE_SOURCE.value);
    PYTHON_EVAL_body__(&p.PROBE);
    if (p.PROBE_TRIGGER.value && p.PROBE.DONE.value) {
        IEC_UINT round_trip = static_cast<IEC_UINT>(p.CYCLE.value - p.PROBE_START.value);
        if (quiet) {
            SET_VAR(p.RT_COUNT, static_cast<IEC_UINT>(p.RT_COUNT.value + 1));
            SET_VAR(p.RT_MIN, uint_min(p.RT_MIN.value, round_trip));
            SET_VAR(p.RT_MAX, uint_max(p.RT_MAX.value, round_trip));
            SET_VAR(p.RT_SUM, p.RT_SUM.value + round_trip);
        } else {
            SET_VAR(p.RT_BUSY_COUNT, static_cast<IEC_UINT>(p.RT_BUSY_COUNT.value + 1));
            SET_VAR(p.RT_BUSY_MIN, uint_min(p.RT_BUSY_MIN.value, round_trip));
            SET_VAR(p.RT_BUSY_MAX, uint_max(p.RT_BUSY_MAX.value, round_trip));
            SET_VAR(p.RT_BUSY_SUM, p.RT_BUSY_SUM.value + round_trip);
        }
        SET_VAR(p.PROBE_TRIGGER, 0);
    } else if (asking && !p.PROBE_TRIGGER.value && p.RT_COUNT.value < p.PROBE_TARGET.value) {
        SET_VAR(p.PROBE_TRIGGER, 1);
        SET_VAR(p.PROBE_START, p.CYCLE.value + 1);
    }

    SET_VAR(p.ALL_IN, quiet && p.RT_COUNT.value >= p.PROBE_TARGET.value);
    SET_VAR(p.REPORT.TRIGGER, p.ALL_IN.value);
    SET_VAR(p.REPORT.SOURCE, p.REPORT_SOURCE.value);
    PYTHON_EVAL_body__(&p.REPORT);
}

}  // extern "C"
