// The words for a refused real-time priority or memory lock on Windows.
#include <windows.h>

#include <cstdio>

#include "platform/host_services.h"

// Fills `why` with the system's reason and `how` with advice; either is skipped when its size is
// 0, and snprintf cuts text that is too long.
void plat_privilege_refusal(PlatPrivilege what, int error, char *why, uint32_t why_size, char *how,
                            uint32_t how_size) {
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    // The full stop goes too, and each step writes a new end, so the text stays terminated at
    // length n.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' ')) {
        text[--n] = '\0';
    }
    // Without a system message the buffer holds nothing usable, so the number stands in: code 5
    // would give "error 5".
    if (n == 0) snprintf(text, sizeof text, "error %d", error);
    if (why_size > 0) snprintf(why, why_size, "the system said: %s", text);
    if (how_size == 0) return;
    if (what == PlatPrivilege::realtime_priority) {
        snprintf(how, how_size,
                 "Run talvane from an account that may raise priorities (an administrator's). The cycle runs at "
                 "the default priority");
    } else {
        snprintf(how, how_size,
                 "Give the account the \"Lock pages in memory\" right (Local Security Policy, User Rights "
                 "Assignment), then log in again. The memory stays unlocked");
    }
}
