// The plan of the cycle's walk over the variable table: for each entry the
// address of its stored flags byte and, for a fixed-size value cell, of its
// value, made once at init for the table in use; and the marks, one bit per
// block of kBlockEntries entries, that say which blocks may hold an entry
// whose flags carry DEBUG_FLAG or RETAIN_FLAG. The cycle visits only the
// marked blocks, so its fixed cost follows the number of marked blocks, not
// the size of the table: a table of 100 000 entries with nothing traced or
// retained costs a pass over 49 words.
//
// Invariant (the walk relies on it): an entry whose stored flags carry
// DEBUG_FLAG or RETAIN_FLAG lies in a marked block. Whoever sets one of
// those flags marks the block after the flag (RETAIN_FLAG is set by the
// application's init, before the plan is made from the flags; DEBUG_FLAG by
// RegisterDebugVariable, which calls plan_mark). A mark may outlive its
// flags (a block walked for nothing); ResetDebugVariables removes those.
//
// The plan is allocated by plan_make only, which runs at init (or when a
// test installs a table), never in the cycle.
#pragma once

#include <cstdint>

#include "talvane/debug.h"

namespace talvane::debugger {

// Entries per mark bit. A traced entry costs the walk a look at the flags of
// its block's entries; a smaller block costs more words for the whole table.
constexpr uint32_t kBlockEntries = 64;
constexpr uint32_t kBlocksPerWord = 32;

struct PlanEntry {
    const uint8_t *flags;  // the stored flags byte (a zero byte for an entry no walk touches)
    uint8_t *value;        // a fixed-size value cell's value; null: hand the entry to its iterator
    uint32_t size;         // the type size
};

struct WalkPlan {
    const PlanEntry *entries;  // one per table index
    uint32_t count;
    const uint32_t *marks;  // (count + kBlockEntries - 1) / kBlockEntries bits
    uint32_t mark_words;
};

// Makes the plan of `table` (`count` entries) and its marks from the flags
// the entries carry now. Allocates (at init only). The plan is unusable,
// and the walk then runs over the iterators, when the table's values would
// not fit into `buffer_capacity` bytes or the allocation failed.
void plan_make(const VarDescriptor *table, uint32_t count, uint32_t buffer_capacity);

// The plan, when one usable was made for exactly this table; null otherwise.
const WalkPlan *plan_for(const VarDescriptor *table, uint32_t count);

// Entry `index` of `table` was given DEBUG_FLAG (or RETAIN_FLAG): marks its
// block, after the flag went in. Any thread; nothing when the plan is of
// another table (whose walk then does not use it).
void plan_mark(const VarDescriptor *table, uint32_t index);

// The traced and forced marks were cleared from every entry's flags: unmarks
// the blocks left without any entry that carries DEBUG_FLAG or RETAIN_FLAG.
// Host thread; a registration racing with it keeps its mark.
void plan_unmark_idle(const VarDescriptor *table, uint32_t count);

// Calls step(index) for every entry of every marked block, in ascending index
// order; each mark word is read once.
template <typename Step>
inline void walk_marked(const WalkPlan &p, Step &&step) {
    for (uint32_t w = 0; w < p.mark_words; ++w) {
        uint32_t bits = __atomic_load_n(&p.marks[w], __ATOMIC_RELAXED);
        while (bits != 0) {
            const uint32_t block = w * kBlocksPerWord + static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            const uint32_t first = block * kBlockEntries;
            const uint32_t last = first + kBlockEntries < p.count ? first + kBlockEntries : p.count;
            for (uint32_t i = first; i < last; ++i) step(i);
        }
    }
}

}  // namespace talvane::debugger
