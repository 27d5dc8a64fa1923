// The plan of the cycle's walk over the variable table and its marks of the
// blocks that hold traced or retained entries (see walk_plan.h).
#include "debugger/walk_plan.h"

#include <new>
#include <vector>

#include "debugger/var_types.h"

using talvane::is_traceable_code;
using talvane::kRefFlagsOffset;
using talvane::string_length_bytes;
using talvane::type_kind;
using talvane::type_size;

namespace talvane::debugger {
namespace {

constexpr uint8_t kWalkFlags = DEBUG_FLAG | RETAIN_FLAG;

// The flags byte of an entry that no walk touches (a skipped entry, a code
// UnpackVar reports no flags for): never carries a flag.
const uint8_t kNoFlags = 0;

// The storage lives as long as the library: a restart with the same table
// makes the plan anew in place, without allocating.
std::vector<PlanEntry> entries;
std::vector<uint32_t> marks;
WalkPlan plan = {nullptr, 0, nullptr, 0};
const VarDescriptor *plan_table = nullptr;
uint32_t plan_count = 0;
bool plan_usable = false;

uint32_t words_for(uint32_t count) {
    const uint32_t blocks = count / kBlockEntries + (count % kBlockEntries != 0 ? 1 : 0);
    return blocks / kBlocksPerWord + (blocks % kBlocksPerWord != 0 ? 1 : 0);
}

PlanEntry entry_of(const VarDescriptor &d) {
    // Entries UnpackVar reports no flags for get nothing from any walk.
    if (!is_traceable_code(d.type)) return PlanEntry{&kNoFlags, nullptr, 0};
    auto *cell = static_cast<uint8_t *>(d.cell);
    PlanEntry e;
    e.size = type_size(d.type);
    if (type_kind(d.type) == TYPE_KIND_VALUE) {
        e.flags = cell + e.size;
        // A string's trace length is in its value: its iterator decides.
        e.value = string_length_bytes(d.type) == 0 ? cell : nullptr;
    } else {
        e.flags = cell + kRefFlagsOffset;
        e.value = nullptr;  // the application may rebind the target
    }
    return e;
}

// Whether an entry of block `block` carries DEBUG_FLAG or RETAIN_FLAG now,
// each flags byte read with the memory order `Order`.
template <int Order>
bool block_walked(uint32_t block) {
    const uint32_t first = block * kBlockEntries;
    const uint32_t last = first + kBlockEntries < plan.count ? first + kBlockEntries : plan.count;
    for (uint32_t i = first; i < last; ++i) {
        if ((__atomic_load_n(entries[i].flags, Order) & kWalkFlags) != 0) return true;
    }
    return false;
}

}  // namespace

void plan_make(const VarDescriptor *table, uint32_t count, uint32_t buffer_capacity) {
    plan_table = table;
    plan_count = count;
    plan_usable = false;
    plan = WalkPlan{nullptr, 0, nullptr, 0};
    if (table == nullptr) return;
    const uint32_t words = words_for(count);
    // Without the memory the walk runs over the iterators: slower, the same.
    try {
        entries.resize(count);
        marks.assign(words, 0u);
    } catch (const std::bad_alloc &) {
        return;
    }
    uint64_t trace_size = 0;
    for (uint32_t i = 0; i < count; ++i) {
        entries[i] = entry_of(table[i]);
        trace_size += entries[i].size;
    }
    plan = WalkPlan{entries.data(), count, marks.data(), words};
    for (uint32_t block = 0; block * kBlockEntries < count; ++block) {
        if (block_walked<__ATOMIC_RELAXED>(block)) marks[block / kBlocksPerWord] |= 1u << (block % kBlocksPerWord);
    }
    // With every entry's full size within the buffer, no trace copy of the
    // walk can run past its end (the entries handed on check for themselves).
    plan_usable = trace_size <= buffer_capacity;
}

const WalkPlan *plan_for(const VarDescriptor *table, uint32_t count) {
    return plan_usable && table == plan_table && count == plan_count ? &plan : nullptr;
}

void plan_mark(const VarDescriptor *table, uint32_t index) {
    if (table != plan_table || index >= plan.count) return;
    const uint32_t block = index / kBlockEntries;
    // Sequentially consistent, after the flag's own: see plan_unmark_idle.
    __atomic_fetch_or(&marks[block / kBlocksPerWord], 1u << (block % kBlocksPerWord), __ATOMIC_SEQ_CST);
}

void plan_unmark_idle(const VarDescriptor *table, uint32_t count) {
    if (table != plan_table || count != plan.count) return;
    for (uint32_t w = 0; w < plan.mark_words; ++w) {
        uint32_t bits = __atomic_load_n(&marks[w], __ATOMIC_RELAXED);
        while (bits != 0) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            const uint32_t block = w * kBlocksPerWord + bit;
            if (block_walked<__ATOMIC_RELAXED>(block)) continue;
            // A registration sets its flag, then the mark. If the look after
            // the unmark misses that flag, the flag comes later in the single
            // order of these operations, and so does its mark: the block
            // stays marked either way.
            __atomic_fetch_and(&marks[w], ~(1u << bit), __ATOMIC_SEQ_CST);
            if (block_walked<__ATOMIC_SEQ_CST>(block)) __atomic_fetch_or(&marks[w], 1u << bit, __ATOMIC_SEQ_CST);
        }
    }
}

}  // namespace talvane::debugger
