// The start instant that TIME() measures from: the first __CURRENT_TIME
// stamp published after each start, kept as one atomic 64-bit word (both
// fields of the stamp), with a flag saying that the next stamp is the start's.
#include "runtime/start_time.h"

#include <cstdint>
#include <cstring>

#include "runtime/cycle_time.h"
#include "talvane/sdk/clock.h"
#include "talvane/sdk/values.h"

namespace {

static_assert(sizeof(TimeSpec) == sizeof(uint64_t), "a stamp is one 64-bit word");

// Before any reset (an application driven without a start, as the tests
// drive one), the first stamp published is the start's too.
bool start_pending = true;
uint64_t start_word = 0;

uint64_t word_of(const TimeSpec &t) {
    uint64_t w;
    std::memcpy(&w, &t, sizeof w);
    return w;
}

}  // namespace

void start_time_reset() {
    __atomic_store_n(&start_word, uint64_t{0}, __ATOMIC_RELAXED);
    __atomic_store_n(&start_pending, true, __ATOMIC_RELEASE);
}

void start_time_note(const TimeSpec &stamp) {
    if (!__atomic_load_n(&start_pending, __ATOMIC_ACQUIRE)) return;
    __atomic_store_n(&start_word, word_of(stamp), __ATOMIC_RELAXED);
    __atomic_store_n(&start_pending, false, __ATOMIC_RELEASE);
}

TimeSpec talvane_st_time_since_start(void) {
    if (__atomic_load_n(&start_pending, __ATOMIC_ACQUIRE)) return time_literal(0, 0);
    const uint64_t w = __atomic_load_n(&start_word, __ATOMIC_RELAXED);
    TimeSpec start;
    std::memcpy(&start, &w, sizeof start);
    return time_sub(current_time_stamp(), start);
}
