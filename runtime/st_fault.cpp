// The once-per-place run-time error of compiled Structured Text: the count of
// starts and the record a failing place logs (see talvane/sdk/fault.h).
//
// The count is written by the thread that starts the runtime, before the
// cycle thread exists, and read by the cycle thread; a site's own `logged`
// field is read and written by the cycle thread only. Relaxed atomics on the
// count keep the reading cheap and race-free even when a test calls from a
// thread of its own.
#include "runtime/st_fault.h"

#include <cstddef>
#include <cstring>

#include "talvane/host.h"
#include "talvane/sdk/fault.h"

namespace {

// 1 from the load on (so that bodies driven before any start, as tests do,
// still log once), one more at each start; never 0, which a site reads as
// "not logged yet".
uint32_t start_number = 1;

// Appends text (at most the room left) and returns the new length.
size_t append(char *out, size_t at, size_t capacity, const char *text) {
    if (text == nullptr) text = "?";
    size_t n = strlen(text);
    if (n > capacity - at) n = capacity - at;
    memcpy(out + at, text, n);
    return at + n;
}

size_t append_decimal(char *out, size_t at, size_t capacity, uint32_t value) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && at < capacity) out[at++] = digits[--count];
    return at;
}

}  // namespace

void st_fault_new_start() {
    uint32_t next = __atomic_load_n(&start_number, __ATOMIC_RELAXED) + 1;
    if (next == 0) next = 1;  // 0 means "never logged" in a site
    __atomic_store_n(&start_number, next, __ATOMIC_RELAXED);
}

uint32_t st_fault_start_number() { return __atomic_load_n(&start_number, __ATOMIC_RELAXED); }

extern "C" int talvane_st_fault(TalvaneStSite *site) {
    if (site == nullptr) return 0;
    const uint32_t now = st_fault_start_number();
    if (site->logged == now) return 0;
    site->logged = now;
    // "<POU> line <N>: <what>": short enough for any log level's ring.
    char text[256];
    constexpr size_t kCapacity = sizeof text;
    size_t n = append(text, 0, kCapacity, site->pou);
    n = append(text, n, kCapacity, " line ");
    n = append_decimal(text, n, kCapacity, site->line);
    n = append(text, n, kCapacity, ": ");
    n = append(text, n, kCapacity, site->what);
    LogMessage(LOG_CRITICAL, text, static_cast<uint32_t>(n));
    return 1;
}
