// Last-error bookkeeping and its words, the abort on a call that fails only on a bug, and
// the timer-resolution request.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/checked.h"
#include "platform/posix/error_text.h"
#include "platform/posix/last_error.h"

namespace {
thread_local int last_error = 0;
}

namespace posix {
void set_last_error(int code) { last_error = code; }

void check(int rc, const char *call) {
    if (rc == 0) return;
    fprintf(stderr, "talvane: %s failed: %s\n", call, strerror(rc));
    abort();
}
}  // namespace posix

int plat_last_error() { return last_error; }

void plat_error_words(int code, char *out, uint32_t size) { posix::error_text(code, out, size); }

// Linux has no counterpart of raising the system timer resolution: its
// high-resolution timers already expire at the requested instant (subject
// only to the thread's timer slack).
void plat_request_timer_resolution() {}
