// The once-per-place run-time error of compiled Structured Text: the count of
// starts and the record a failing place logs (see talvane/sdk/fault.h).
//
// The count is written by the thread that starts the runtime, before the
// cycle thread exists, and read by the cycle thread; a site's own `logged`
// field is read and written by the cycle thread only. Relaxed atomics on the
// count keep the reading cheap and race-free even when a test calls from a
// thread of its own.
#include "runtime/st_fault.h"

#include <cstring>

#include "talvane/host.h"
#include "talvane/sdk/fault.h"
#include "talvane/sdk/text.h"

namespace {

// 1 from the load on (so that bodies driven before any start, as tests do,
// still log once), one more at each start; never 0, which a site reads as
// "not logged yet".
uint32_t start_number = 1;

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
    talvane::st::StrOut out{text, sizeof text, 0};
    auto put = [&out](const char *part) {
        if (part == nullptr) part = "?";
        talvane::st::detail::append(out, part, static_cast<uint32_t>(strlen(part)));
    };
    put(site->pou);
    put(" line ");
    talvane::st::text_of_unsigned(out, site->line);
    put(": ");
    put(site->what);
    LogMessage(LOG_CRITICAL, text, out.len);
    return 1;
}
