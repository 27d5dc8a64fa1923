// The Python bridge: the request slots shared by the cycle thread and the
// host's evaluator thread, the bridge's four extension hooks, the host's
// iterator `PythonIterator`, and `__PythonEvalFB`, the routine behind the
// PYTHON_EVAL and PYTHON_POLL blocks.
//
// Who touches what:
// - The Python lock (python_sem) guards the slots, both ring indexes, and the
//   PHASE and EXCHANGE of every evaluation block. The cycle thread only tries
//   it, once at the start of a cycle, and when it got it holds it to the end
//   of the cycle. The evaluator waits for it, and gives it back before every
//   wait for the request-ready signal and before it returns to the host.
// - PythonState has one writer at a time: the cycle thread while cycles run,
//   the starting or stopping host thread otherwise. The evaluator reads only
//   BRIDGE_CLOSED, without the lock; __cleanup_py_ext sets that bit before it
//   gives the request-ready signal, and the evaluator reads it after the wait.
//   Every access is an atomic load or store (acquire / release) so that the
//   lock-free read is defined; the semaphore orders the bit and the wake-up.
//
// A request's road: the block queues itself into the slot named by
// Current_PLC_EvalFB (PHASE 0 -> 1) and the cycle's end wakes the evaluator;
// PythonIterator hands the text out (1 -> 2), and on its next call stores the
// answer in the block's EXCHANGE and empties the slot (2 -> 3); the block's
// next execution under the lock collects the answer (3 -> 0).
#include <cstddef>
#include <cstring>

#include "application/iec_types.h"
#include "platform/export.h"
#include "talvane/python.h"
#include "talvane/runtime.h"

// The number of request slots, one compiled constant for the whole build.
//
// A block queues its request into the slot named by Current_PLC_EvalFB
// without looking at what the slot holds, so the table must have at least as
// many slots as the application has evaluation blocks that can have a
// request outstanding at the same time: every PYTHON_EVAL and PYTHON_POLL
// instance, plus the PYTHON_EVAL inside every PYTHON_GEAR instance. The bell
// application has none and would do with one slot. An application with more
// blocks than this must set TALVANE_PYTHON_EVAL_SLOTS to at least its block
// count (the CMake cache variable of the same name), otherwise a later
// request overwrites an outstanding one, whose block then waits for good.
#ifndef TALVANE_PYTHON_EVAL_SLOTS
#error "TALVANE_PYTHON_EVAL_SLOTS comes from the build (the talvane_settings target)"
#endif
static_assert(TALVANE_PYTHON_EVAL_SLOTS >= 1, "the bridge needs at least one request slot");

namespace {

constexpr int32_t kEvalFBSlots = TALVANE_PYTHON_EVAL_SLOTS;

// Bits of PythonState.
constexpr uint32_t PLC_HOLDS_LOCK = 0x1;   // this cycle took the Python lock
constexpr uint32_t HOST_WAKEUP_DUE = 0x2;  // a block queued a request in this cycle
constexpr uint32_t BRIDGE_CLOSED = 0x4;    // stopped: PythonIterator returns NULL

// Each slot is empty (null) or names the block whose request is queued or
// being served. Under the Python lock.
PYTHON_EVAL *EvalFBs[kEvalFBSlots];
// The slot that the next queued request goes into (cycle thread).
int32_t Current_PLC_EvalFB = 0;
// The slot that the evaluator serves (evaluator thread).
int32_t Current_Python_EvalFB = 0;
uint32_t PythonState = 0;

// The terminated copy of a request text that cannot be terminated in place
// (see request_text). Written under the Python lock by the evaluator thread;
// valid until its next PythonIterator call, like a text handed out in place.
char request_copy[STRING_BODY_SIZE + 1];

uint32_t python_state() { return __atomic_load_n(&PythonState, __ATOMIC_ACQUIRE); }
void set_python_state(uint32_t state) { __atomic_store_n(&PythonState, state, __ATOMIC_RELEASE); }

// Ring rule: after a slot has been used, its index moves on to the next one.
int32_t next_slot(int32_t index) { return (index + 1) % kEvalFBSlots; }

// The characters of a STRING cell that can safely be addressed: its len
// limited to 0..126. Only forcing can put a len outside that range.
size_t usable_len(const StringValue &value) {
    if (value.len < 0) return 0;
    return value.len > STRING_BODY_SIZE ? STRING_BODY_SIZE : static_cast<size_t>(value.len);
}

// Stores the evaluator's answer in the block's EXCHANGE. The answer is a
// NUL-terminated string read only here; at most 126 characters of it are
// read. memmove instead of strncpy, so that a host that answers with (a part
// of) the text it was handed, which lies in this very body, copies safely.
void store_answer(StringCell &exchange, const char *answer) {
    char *body = exchange.value.body;
    if (!is_forced(exchange)) {
        if (answer == nullptr) {
            exchange.value.len = 0;
            return;
        }
        // The first n characters replace those of body; the rest of body
        // keeps its contents (no terminator is stored in a STRING).
        size_t n = strnlen(answer, STRING_BODY_SIZE);
        memmove(body, answer, n);
        exchange.value.len = static_cast<int8_t>(n);
        return;
    }
    // Forced: len keeps its forced value; that many characters of the
    // answer go into body, zero-filled when the answer is shorter (strncpy's
    // rule). A NULL answer leaves a forced EXCHANGE alone.
    if (answer == nullptr) return;
    size_t count = usable_len(exchange.value);
    size_t n = strnlen(answer, count);
    memmove(body, answer, n);
    memset(body + n, 0, count - n);
}

// The NUL-terminated request text handed to the host.
//
// The terminator is never written into EXCHANGE's flags byte or outside its
// body. Where the body has no room for it:
// - EXCHANGE not forced and len 0..125: the terminator goes into body right
//   after the text and the host gets the body itself (no copy).
// - EXCHANGE not forced and len 126 (a full body), or a len outside 0..126
//   (only reachable through forcing, e.g. of SOURCE or PENDING): the host
//   gets a separate terminated copy of the usable characters (a negative len
//   gives the empty text); EXCHANGE is not written.
// - EXCHANGE forced: nothing is written into it. When its body holds a NUL
//   the host gets the body itself and reads up to that NUL; when it holds
//   none the host gets a terminated copy of all 126 characters.
const char *request_text(StringCell &exchange) {
    char *body = exchange.value.body;
    size_t n = STRING_BODY_SIZE;
    if (!is_forced(exchange)) {
        int len = exchange.value.len;
        if (len >= 0 && len < STRING_BODY_SIZE) {
            body[len] = '\0';
            return body;
        }
        n = usable_len(exchange.value);
    } else if (memchr(body, '\0', STRING_BODY_SIZE) != nullptr) {
        return body;
    }
    memcpy(request_copy, body, n);
    request_copy[n] = '\0';
    return request_copy;
}

bool waits_for_evaluator(const PYTHON_EVAL *block) { return block != nullptr && block->PHASE.value == 1; }

}  // namespace

extern "C" {

TALVANE_EXPORT int __init_py_ext(int argc, char **argv) {
    (void)argc;
    (void)argv;
    // Slots and indexes first, the state word last: an evaluator that sees
    // the bridge open (BRIDGE_CLOSED cleared) also sees the emptied slots.
    for (PYTHON_EVAL *&slot : EvalFBs) slot = nullptr;
    Current_Python_EvalFB = 0;
    Current_PLC_EvalFB = 0;
    set_python_state(0);
    return 0;
}

TALVANE_EXPORT void __cleanup_py_ext(void) {
    set_python_state(BRIDGE_CLOSED);
    // Wakes an evaluator waiting in PythonIterator; a signal already pending
    // serves the same purpose, so the outcome is not examined.
    UnBlockPythonCommands();
}

TALVANE_EXPORT void __retrieve_py_ext(void) {
    // Never waits: a cycle that finds the lock taken leaves the slots alone.
    set_python_state(TryLockPython() ? PLC_HOLDS_LOCK : 0);
}

TALVANE_EXPORT void __publish_py_ext(void) {
    uint32_t state = python_state();
    if ((state & PLC_HOLDS_LOCK) == 0) return;
    if ((state & HOST_WAKEUP_DUE) != 0) UnBlockPythonCommands();
    UnLockPython();
}

TALVANE_EXPORT const char *PythonIterator(const char *answer, void **id) {
    if ((python_state() & BRIDGE_CLOSED) != 0) return nullptr;
    LockPython();

    // The answer belongs to the block in the evaluator's slot, if that block
    // is still the one being served (PHASE 2); otherwise it is dropped.
    PYTHON_EVAL *served = EvalFBs[Current_Python_EvalFB];
    if (served != nullptr && served->PHASE.value == 2) {
        store_answer(served->EXCHANGE, answer);
        EvalFBs[Current_Python_EvalFB] = nullptr;
        SET_VAR(served->PHASE, 3);
        Current_Python_EvalFB = next_slot(Current_Python_EvalFB);
    }

    // A request already queued at the evaluator's index is served without
    // waiting; otherwise sleep on the request-ready signal. A signal that
    // finds nothing (it was given while the evaluator was busy) only sends
    // it back to sleep.
    while (!waits_for_evaluator(EvalFBs[Current_Python_EvalFB])) {
        UnLockPython();
        if (WaitPythonCommands() != 0) return nullptr;
        if ((python_state() & BRIDGE_CLOSED) != 0) return nullptr;
        LockPython();
    }

    PYTHON_EVAL *block = EvalFBs[Current_Python_EvalFB];
    SET_VAR(block->PHASE, 2);
    const char *text = request_text(block->EXCHANGE);
    // The identity is the block's address, opaque to the host. A host that
    // passes no location simply does not learn it.
    if (id != nullptr) *id = block;
    UnLockPython();
    return text;
}

TALVANE_EXPORT void __PythonEvalFB(int poll, PYTHON_EVAL *data__) {
    PYTHON_EVAL &b = *data__;
    const bool trigger = b.TRIGGER.value != 0;

    if (!trigger) SET_VAR(b.DONE, 0);

    // Arming: a rising edge in edge mode, a TRUE trigger in poll mode. PENDING
    // captures SOURCE even when ARMED, being forced, stays 0.
    const bool arm = poll ? trigger : trigger && b.PREV_TRIGGER.value == 0;
    if (arm && b.ARMED.value == 0) {
        SET_VAR(b.ARMED, 1);
        SET_VAR(b.PENDING, b.SOURCE.value);
    }
    SET_VAR(b.PREV_TRIGGER, b.TRIGGER.value);

    // PHASE, EXCHANGE and the slots only while this cycle holds the lock.
    if ((python_state() & PLC_HOLDS_LOCK) == 0) return;

    // Collection.
    if (b.PHASE.value == 3) {
        SET_VAR(b.ANSWER, b.EXCHANGE.value);
        SET_VAR(b.DONE, 1);
        SET_VAR(b.PHASE, 0);
        if (!poll) {
            SET_VAR(b.ARMED, 0);
            // A forced ARMED goes on to queueing (and with 1 re-queues).
            if (!is_forced(b.ARMED)) return;
        }
    } else if (poll) {
        SET_VAR(b.DONE, 0);
    }

    // Queueing. The slot, the wake-up and the index move on even when
    // EXCHANGE or PHASE is forced.
    if (b.ARMED.value == 1 && b.PHASE.value == 0) {
        EvalFBs[Current_PLC_EvalFB] = data__;
        SET_VAR(b.EXCHANGE, b.PENDING.value);
        if (poll) {
            SET_VAR(b.ARMED, 0);
        } else {
            SET_VAR(b.DONE, 0);
        }
        SET_VAR(b.PHASE, 1);
        set_python_state(python_state() | HOST_WAKEUP_DUE);
        Current_PLC_EvalFB = next_slot(Current_PLC_EvalFB);
    }
}

}  // extern "C"
