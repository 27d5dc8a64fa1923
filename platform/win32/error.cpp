// The last error and its words, and the timer-resolution request.
#include <windows.h>
#include <timeapi.h>

#include <cstdio>

#include "platform/platform.h"

int plat_last_error() { return static_cast<int>(GetLastError()); }

void plat_error_text(int code, char *out, uint32_t size) {
    if (size == 0) return;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, out, size, nullptr);
    if (n == 0) {
        snprintf(out, size, "error %d", code);
        return;
    }
    // The system's text ends with a line break and often a full stop.
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == '.' || out[n - 1] == ' ')) out[--n] = '\0';
}

// The multimedia timer resolution of 1 ms, so that a 20 ms cycle's expiries
// are not held back to the default 15.6 ms system tick. It holds for the
// life of the process; the result is not used.
void plat_request_timer_resolution() { timeBeginPeriod(1); }

static_assert(PLAT_ERROR_INVALID_ARGUMENT == ERROR_INVALID_PARAMETER,
              "platform_types.h names the invalid-argument code");
