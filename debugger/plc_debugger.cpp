// The debugger: access to the cells of the variable table, the walks over it
// that the scan cycle and the retain store make, and the host's debug calls.
//
// At start __init_debug restores the retained variables. At the end of every
// cycle __publish_debug makes exactly one walk over the table, which for each
// entry saves a retained value when a save is due, copies a traced value into
// the trace buffer when the host is debugging and the buffer is free, and
// writes the forced value of a forced output reference into its target.
//
// The trace buffer is handed over by buffer_state: the cycle thread moves it
// from BUFFER_IDLE to BUFFER_FILLED before it writes the buffer and writes
// neither the buffer nor the cursor while it is FILLED; the host reads the
// trace without a lock and moves the state back with FreeDebugData.
//
// Besides the table format's codes 0 to 59, the long string codes of
// talvane/types.h (STRING[n], n above 126) are traced, forced and retained:
// a trace carries their length and characters, a force and a retained value
// the whole value. Every other code above 59 is left alone.
#include <cstring>

#include "application/shared_cells.h"
#include "debugger/table_override.h"
#include "debugger/var_types.h"
#include "debugger/walk_plan.h"
#include "platform/export.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/app_interface.h"
#include "runtime/retain_store.h"
#include "runtime/run_sequence.h"
#include "talvane/debug.h"
#include "talvane/log.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

using talvane::is_traceable_code;
using talvane::string_length_bytes;
using talvane::kRefFlagsOffset;
using talvane::kRefForcedOffset;
using talvane::kRefTargetOffset;
using talvane::type_kind;
using talvane::type_size;

extern "C" {
TALVANE_EXPORT uint32_t retain_size = 0;
}

namespace {

constexpr int32_t BUFFER_IDLE = 0;    // the buffer may be filled
constexpr int32_t BUFFER_FILLED = 1;  // a trace waits for the host

constexpr uint8_t kTraceAndForce = DEBUG_FLAG | FORCE_FLAG;

constexpr char kRetainInvalid[] = "RETAIN memory invalid - defaults used";
static_assert(sizeof kRetainInvalid == 38, "the record's body ends with its NUL byte");

// The largest value of any type: a STRING[65535].
constexpr uint32_t kMaxValueSize = talvane::kMaxValueSize;
// Stands in for the value of a reference cell whose target is not bound, so
// that every walk still moves by the entry's full size.
const uint8_t kNoValue[kMaxValueSize] = {};

// The application's own table, which the "debug_table" seam returns unless
// a test replaced it (debug_use_table).
const VarDescriptor *application_table(uint32_t *count) {
    *count = dbgvardsc_count;
    return dbgvardsc;
}
TALVANE_SEAM(debug_table_seam, "debug_table", const VarDescriptor *(*)(uint32_t *), application_table);

// The table debug_use_table put in place, returned through the seam.
const VarDescriptor *chosen_table = nullptr;
uint32_t chosen_count = 0;
const VarDescriptor *chosen_table_source(uint32_t *count) {
    *count = chosen_count;
    return chosen_table;
}

// Next free byte of debug_buffer. Written by the cycle thread while it holds
// the buffer, at start and at stop; read by the host after the trace signal.
uint8_t *buffer_cursor = debug_buffer;
int32_t buffer_state = BUFFER_IDLE;
// Offset within the retained data of the next retained value of a walk.
uint32_t retain_offset = 0;

struct Table {
    const VarDescriptor *entries;
    uint32_t count;
};

Table active_table() {
    Table t;
    t.entries = debug_table_seam(&t.count);
    return t;
}

uint8_t *cursor() { return __atomic_load_n(&buffer_cursor, __ATOMIC_RELAXED); }
void set_cursor(uint8_t *at) { __atomic_store_n(&buffer_cursor, at, __ATOMIC_RELAXED); }

// The stored flags byte of an entry with a valid code. Flags bytes are written
// by host threads while the cycle thread reads them, always as whole bytes.
uint8_t *flags_byte(const VarDescriptor &d) {
    auto *cell = static_cast<uint8_t *>(d.cell);
    if (type_kind(d.type) == TYPE_KIND_VALUE) return cell + type_size(d.type);
    return cell + kRefFlagsOffset;
}

void *ref_target(const VarDescriptor &d) {
    void *target = nullptr;
    memcpy(&target, static_cast<uint8_t *>(d.cell) + kRefTargetOffset, sizeof target);
    return target;
}

// One entry as every walk sees it.
struct Unpacked {
    void *value;    // bytes reported to the host (forced value of a forced reference)
    void *storage;  // the variable's own value (the target of a reference)
    uint8_t flags;  // reported flags
};

Unpacked unpack(const VarDescriptor *d) {
    Unpacked u = {nullptr, nullptr, 0};
    u.value = UnpackVar(d, &u.storage, &u.flags);
    return u;
}

const void *readable(const void *at) { return at != nullptr ? at : kNoValue; }

void save_if_retained(const VarDescriptor *d, const Unpacked &u) {
    if ((u.flags & RETAIN_FLAG) == 0) return;
    const uint32_t size = type_size(d->type);
    // Retain takes a non-const address but only reads it.
    Retain(retain_offset, size, const_cast<void *>(readable(u.storage)));
    retain_offset += size;
}

bool forced_output(uint8_t flags) {
    return (flags & FORCE_FLAG) != 0 && (flags & OUTPUT_FLAG) != 0;
}

void write_forced_into_target(const Unpacked &u, uint32_t length) {
    if (u.storage != nullptr && u.value != nullptr && u.storage != u.value) {
        copy_shared_bytes(u.storage, u.value, length);  // a host may be forcing it anew
    }
}

// ---- The cycle's walk --------------------------------------------------------
//
// __publish_debug walks the table once per cycle; DebugIterator and
// RetainIterator say what each entry gets. The plan of the active table
// (debugger/walk_plan.h), made at init, lets the cycle walk give every entry
// exactly what those iterators would, with less work per entry:
//
// - An entry whose flags carry neither DEBUG_FLAG nor RETAIN_FLAG gets
//   nothing from either iterator, and lies in a block that is not marked
//   unless a neighbour carries one: the walk visits marked blocks only, so
//   with nothing traced, forced or retained (the common case) it reads the
//   marks and stops, whatever the size of the table.
// - A value cell of a fixed-size type keeps its value at a fixed address,
//   right before its flags byte, and the iterators' work for it comes down to
//   a copy of its bytes into the trace and a Retain call; the plan holds the
//   address and size, and the walk does that work itself.
// - Every other entry (a STRING, whose trace length is in its value; a
//   reference cell, whose target the application may rebind) is handed to
//   the iterator itself when its flags ask for anything.
//
// Each flags byte is read once by the walk to decide; an entry handed on is
// read again by UnpackVar, which then decides alone, as in a plain walk. A
// host changing flags meanwhile finds its change taken in this cycle or in
// the next, as it would in a plain walk. Without a plan of the active table
// (a table swapped in without debug_use_table, memory refused at init) the
// plain walk over the iterators runs instead.

using talvane::debugger::PlanEntry;
using talvane::debugger::WalkPlan;

constexpr uint8_t kWalkFlags = DEBUG_FLAG | RETAIN_FLAG;

uint8_t load_flags(const uint8_t *at) { return __atomic_load_n(at, __ATOMIC_RELAXED); }

// The trace copy of a fixed-size value (1, 2, 4 or 8 bytes), the common
// sizes first.
inline void copy_value(uint8_t *to, const uint8_t *from, uint32_t size) {
    if (size == 1) {
        *to = *from;
    } else if (size == 8) {
        memcpy(to, from, 8);
    } else {
        memcpy(to, from, size);
    }
}

void retain_value(uint8_t *value, uint32_t size) {
    Retain(retain_offset, size, value);
    retain_offset += size;
}

// The trace walk: what __for_each_variable_do(DebugIterator) does.
void trace_walk() {
    const Table t = active_table();
    const WalkPlan *plan = talvane::debugger::plan_for(t.entries, t.count);
    if (plan == nullptr) {
        __for_each_variable_do(DebugIterator);
        return;
    }
    uint8_t *at = cursor();
    talvane::debugger::walk_marked(*plan, [&](uint32_t i) {
        const PlanEntry &e = plan->entries[i];
        const uint8_t flags = load_flags(e.flags);
        if ((flags & kWalkFlags) == 0) return;
        // Read before the copy, which the compiler must assume may change them.
        uint8_t *const value = e.value;
        const uint32_t size = e.size;
        if (value == nullptr) {
            set_cursor(at);
            DebugIterator(t.entries + i);
            at = cursor();
            return;
        }
        if ((flags & DEBUG_FLAG) != 0) {
            copy_value(at, value, size);
            at += size;
        }
        // A value cell holds a forced value in place: there is no target to
        // write it into.
        if ((flags & RETAIN_FLAG) != 0) retain_value(value, size);
    });
    set_cursor(at);
}

// The retain-only walk: what __for_each_variable_do(RetainIterator) does.
// It runs in every cycle in which no trace is made, usually with nothing
// retained or traced at all: then no block is marked.
void retain_walk() {
    const Table t = active_table();
    const WalkPlan *plan = talvane::debugger::plan_for(t.entries, t.count);
    if (plan == nullptr) {
        __for_each_variable_do(RetainIterator);
        return;
    }
    talvane::debugger::walk_marked(*plan, [&](uint32_t i) {
        const PlanEntry &e = plan->entries[i];
        const uint8_t flags = load_flags(e.flags);
        if ((flags & kWalkFlags) == 0) return;
        if (e.value == nullptr) {
            RetainIterator(t.entries + i);
        } else if ((flags & RETAIN_FLAG) != 0) {
            retain_value(e.value, e.size);
        }
    });
}

// The plan of the active table, made when the table is put in place: at
// init and by debug_use_table, never in the cycle.
void make_plan() {
    const Table t = active_table();
    talvane::debugger::plan_make(t.entries, t.count, debug_buffer_capacity);
}

// ---- A forced value that a run in flight may have overwritten ------------
//
// A registration sets FORCE_FLAG and then writes the forced value into a
// value cell; a run that tested the flag just before it was set may still
// write the program's value after the forced one, and, the flag being set
// from then on, the program never writes it again: the cell would stay
// forced at the wrong value. The run sequence (runtime/run_sequence.h) tells
// the registration whether a run was in flight when the flag went in; if so
// it waits on its own thread until that run is over and writes the value
// again. Every later run sees the flag. The cycle thread never waits for
// this: while the host holds the debug section the cycle only tries it.

// Waits for the run in flight to end: a pause, made through the
// "force_wait_pause" seam so that a test sees how often it waits.
void pause_for_run() { plat_sleep_ms(1); }
TALVANE_SEAM(force_wait_pause_seam, "force_wait_pause", void (*)(), pause_for_run);

// The wait's bound, in pauses of at least 1 ms each: at least 5 s. A run
// normally ends within microseconds, within a cycle period when it overruns;
// one that takes seconds is a program stuck in a loop (or a cycle thread
// stopped in a debugger), and a host that forces a value then must not hang
// with the debug section held. After the bound the registration gives up,
// its value written as without the wait.
constexpr uint32_t kRunWaitPauses = 5000;
// The sequence of a run the bound ran out on: a registration that finds the
// same run still in flight does not wait for it again.
uint32_t abandoned_run = 0;  // even: none (a run in flight is odd)

// Called after the flag went in (`before` read just after it, sequentially
// consistent) and the value was written: writes the value again when a run
// was in flight at that moment, once that run is over.
void rewrite_after_run_in_flight(uint32_t before, void *cell, const void *force, uint32_t size) {
    if ((before & 1u) == 0) return;  // no run in flight: every run from now on sees the flag
    if (before == __atomic_load_n(&abandoned_run, __ATOMIC_RELAXED)) {
        copy_shared_bytes(cell, force, size);
        return;
    }
    uint32_t pauses = 0;
    while (run_sequence_now() == before) {
        if (pauses == kRunWaitPauses) {
            __atomic_store_n(&abandoned_run, before, __ATOMIC_RELAXED);
            break;
        }
        force_wait_pause_seam();
        ++pauses;
    }
    // The run's writes happen before this one (the count's release at its
    // end), so the forced value is the last one written.
    copy_shared_bytes(cell, force, size);
}

}  // namespace

bool debug_use_table(const VarDescriptor *table, uint32_t count) {
    if (table != nullptr && talvane::table_trace_size(table, count) > debug_buffer_capacity) {
        return false;
    }
    chosen_table = table;
    chosen_count = table != nullptr ? count : 0;
    debug_table_seam.set(table != nullptr ? chosen_table_source : nullptr);
    make_plan();
    return true;
}

extern "C" {

// ---- Variable table and cell access ---------------------------------------

TALVANE_EXPORT void __for_each_variable_do(VarIterator fn) {
    if (fn == nullptr) return;
    const Table t = active_table();
    for (uint32_t i = 0; i < t.count; ++i) {
        if (t.entries[i].type != TYPE_CODE_SKIP) fn(&t.entries[i]);
    }
}

TALVANE_EXPORT void *UnpackVar(const VarDescriptor *descriptor, void **storage, uint8_t *flags) {
    // Null arguments: an absent entry reports nothing, and an absent place
    // for the storage or the flags simply receives nothing.
    void *ignored_storage = nullptr;
    uint8_t ignored_flags = 0;
    if (storage == nullptr) storage = &ignored_storage;
    if (flags == nullptr) flags = &ignored_flags;
    *flags = 0;
    if (descriptor == nullptr) return *storage;
    const uint32_t code = descriptor->type;
    if (!is_traceable_code(code)) return *storage;

    const uint8_t stored = __atomic_load_n(flags_byte(*descriptor), __ATOMIC_RELAXED);
    auto *cell = static_cast<uint8_t *>(descriptor->cell);
    if (type_kind(code) == TYPE_KIND_VALUE) {
        // A forced value cell holds its forced value in place.
        *flags = stored;
        *storage = cell;
        return cell;
    }
    void *target = ref_target(*descriptor);
    *storage = target;
    *flags = type_kind(code) == TYPE_KIND_OUTPUT_REF ? static_cast<uint8_t>(stored | OUTPUT_FLAG)
                                                      : stored;
    return (stored & FORCE_FLAG) != 0 ? cell + kRefForcedOffset : target;
}

TALVANE_EXPORT void GetRetainSizeIterator(const VarDescriptor *descriptor) {
    const Unpacked u = unpack(descriptor);
    if ((u.flags & RETAIN_FLAG) != 0) retain_size += type_size(descriptor->type);
}

TALVANE_EXPORT uint32_t GetRetainSize(void) {
    retain_size = 0;
    __for_each_variable_do(GetRetainSizeIterator);
    return retain_size;
}

// ---- Cycle passes -----------------------------------------------------------

TALVANE_EXPORT void DebugIterator(const VarDescriptor *descriptor) {
    const Unpacked u = unpack(descriptor);
    if ((u.flags & (DEBUG_FLAG | RETAIN_FLAG)) == 0) return;

    if ((u.flags & DEBUG_FLAG) != 0) {
        const void *value = readable(u.value);
        // A string's length field and that many characters, never more
        // than its capacity, whatever the length field holds.
        const uint32_t length = talvane::trace_length(descriptor->type, value);
        // The buffer holds every entry at its full size, so this bound only
        // guards against a table that disagrees with its buffer's capacity.
        uint8_t *at = cursor();
        if (length <= static_cast<uint32_t>(debug_buffer + debug_buffer_capacity - at)) {
            memcpy(at, value, length);
            set_cursor(at + length);
        }
        // The target of a forced output gets the forced value again after the
        // application has run, so it holds that value at every cycle's end.
        if (forced_output(u.flags)) write_forced_into_target(u, length);
    }
    // The retained value takes its full size, whatever went into the trace.
    save_if_retained(descriptor, u);
}

TALVANE_EXPORT void RetainIterator(const VarDescriptor *descriptor) {
    const Unpacked u = unpack(descriptor);
    if ((u.flags & (DEBUG_FLAG | RETAIN_FLAG)) == 0) return;
    if ((u.flags & DEBUG_FLAG) != 0 && forced_output(u.flags)) {
        write_forced_into_target(u, type_size(descriptor->type));
    }
    save_if_retained(descriptor, u);
}

TALVANE_EXPORT void RemindIterator(const VarDescriptor *descriptor) {
    const Unpacked u = unpack(descriptor);
    if ((u.flags & RETAIN_FLAG) == 0) return;
    const uint32_t size = type_size(descriptor->type);
    if (u.storage != nullptr) Remind(retain_offset, size, u.storage);
    retain_offset += size;
}

TALVANE_EXPORT void __init_debug(void) {
    set_cursor(debug_buffer);
    __atomic_store_n(&buffer_state, BUFFER_IDLE, __ATOMIC_RELAXED);
    retain_offset = 0;
    // The init of the application has just set RETAIN_FLAG where it retains.
    make_plan();

    InitRetain();
    if (CheckRetainBuffer() == 1) {
        __for_each_variable_do(RemindIterator);
        retain_close_file();  // no retain file stays open between cycles
    } else {
        LogMessage(LOG_WARNING, kRetainInvalid, sizeof kRetainInvalid);
    }
    retain_offset = 0;
}

TALVANE_EXPORT void __cleanup_debug(void) {
    set_cursor(debug_buffer);
    // A host blocked in GetDebugData wakes with a trace of 0 bytes.
    InitiateDebugTransfer();
    CleanupRetain();
}

TALVANE_EXPORT void __retrieve_debug(void) {}

TALVANE_EXPORT void __publish_debug(void) {
    retain_offset = 0;
    InValidateRetainBuffer();  // opens the main file when a save is due
    if (TryEnterDebugSection() == 1) {
        if (AtomicCompareExchange(&buffer_state, BUFFER_IDLE, BUFFER_FILLED) == BUFFER_IDLE) {
            set_cursor(debug_buffer);
            trace_walk();
            InitiateDebugTransfer();
        } else {
            // The host still holds the previous trace: no trace, no wake-up.
            retain_walk();
        }
        LeaveDebugSection();
    } else {
        retain_walk();
    }
    ValidateRetainBuffer();  // ends a save begun above
}

// ---- Host debug interface ---------------------------------------------------

// A description of the variable table, an addition of this library's own: a
// host that names variables from a names file checks that file against the
// library before it starts (a file of another build would make it force
// values of the wrong size, or show as forced an index that does not exist).
TALVANE_EXPORT uint32_t talvane_variable_count(void) { return active_table().count; }

TALVANE_EXPORT uint32_t talvane_variable_type(uint32_t index) {
    const Table t = active_table();
    return index < t.count ? t.entries[index].type : TALVANE_NO_VARIABLE;
}

TALVANE_EXPORT void RegisterDebugVariable(uint32_t index, void *force) {
    const Table t = active_table();
    if (index >= t.count) return;  // past the last index of the table
    const uint8_t mask = force != nullptr ? kTraceAndForce : DEBUG_FLAG;
    const VarDescriptor &d = t.entries[index];
    if (!is_traceable_code(d.type)) return;

    // FORCE_FLAG goes in before the forced value, so that the application
    // leaves the value alone from then on; the run sequence is read right
    // after it, both sequentially consistent (see rewrite_after_run_in_flight).
    __atomic_fetch_or(flags_byte(d), mask, __ATOMIC_SEQ_CST);
    talvane::debugger::plan_mark(t.entries, index);  // after the flag: the walk now visits it
    if (force == nullptr) return;
    const uint32_t run_before = run_sequence_now();

    const uint32_t size = type_size(d.type);
    auto *cell = static_cast<uint8_t *>(d.cell);
    switch (type_kind(d.type)) {
        // The cycle thread may read these bytes meanwhile (the application,
        // the retain-only walk): each byte is written whole.
        case TYPE_KIND_VALUE:
            copy_shared_bytes(cell, force, size);
            // The program writes value cells; it never writes the forced
            // slot of a reference, and the cycle's walk writes an output
            // reference's target again every cycle.
            rewrite_after_run_in_flight(run_before, cell, force, size);
            break;
        case TYPE_KIND_REF:
            copy_shared_bytes(cell + kRefForcedOffset, force, size);  // the target is not written
            break;
        default: {  // output reference
            copy_shared_bytes(cell + kRefForcedOffset, force, size);
            void *target = ref_target(d);
            if (target != nullptr) copy_shared_bytes(target, force, size);
            break;
        }
    }
}

TALVANE_EXPORT void ResetDebugVariablesIterator(const VarDescriptor *descriptor) {
    if (descriptor == nullptr || !is_traceable_code(descriptor->type)) return;
    // Clears DEBUG_FLAG and FORCE_FLAG; RETAIN_FLAG and every other bit stay.
    __atomic_fetch_and(flags_byte(*descriptor), static_cast<uint8_t>(~kTraceAndForce),
                       __ATOMIC_RELAXED);
}

TALVANE_EXPORT void ResetDebugVariables(void) {
    __for_each_variable_do(ResetDebugVariablesIterator);
    const Table t = active_table();
    talvane::debugger::plan_unmark_idle(t.entries, t.count);  // blocks left without a traced or retained entry
}

TALVANE_EXPORT int GetDebugData(uint32_t *tick, uint32_t *size, void **buffer) {
    uint32_t trace_tick = 0;
    const int r = WaitDebugData(&trace_tick);
    if (tick != nullptr) *tick = trace_tick;
    if (r == 0) {
        if (size != nullptr) *size = static_cast<uint32_t>(cursor() - debug_buffer);
        if (buffer != nullptr) *buffer = debug_buffer;
    }
    return r;
}

TALVANE_EXPORT int32_t FreeDebugData(void) {
    return AtomicCompareExchange(&buffer_state, BUFFER_FILLED, BUFFER_IDLE);
}

}  // extern "C"
