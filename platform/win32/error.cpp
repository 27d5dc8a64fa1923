// The last error and its words, and the timer-resolution request.
#include <windows.h>
#include <timeapi.h>

#include "platform/win32/error_text.h"

#include "platform/platform.h"

int plat_last_error() { return static_cast<int>(GetLastError()); }

void plat_error_words(int code, char *out, uint32_t size) { win32::error_text(code, out, size); }

// The multimedia timer resolution of 1 ms, so that a 20 ms cycle's expiries
// are not held back to the default 15.6 ms system tick. It holds for the
// life of the process; the result is not used.
void plat_request_timer_resolution() { timeBeginPeriod(1); }

static_assert(PLAT_ERROR_INVALID_ARGUMENT == ERROR_INVALID_PARAMETER,
              "platform_types.h names the invalid-argument code");
