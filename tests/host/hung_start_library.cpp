// A library whose startPLC never returns (as a start stuck on a file or a
// device would), with every other export the host binds: a stop request
// during the start must still end the host.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/export.h"

extern "C" {

TALVANE_EXPORT char *PLC_ID = nullptr;
TALVANE_EXPORT uint64_t common_ticktime__ = 20000000ULL;
TALVANE_EXPORT uint32_t greatest_tick_count__ = 0;
TALVANE_EXPORT uint32_t __tick = 0;

TALVANE_EXPORT int startPLC(int, char **) {
    printf("startPLC entered\n");
    fflush(stdout);
    for (;;) pause();
}

TALVANE_EXPORT void stopPLC(void) {}
TALVANE_EXPORT int suspendDebug(int) { return 0; }
TALVANE_EXPORT void resumeDebug(void) {}
TALVANE_EXPORT void ResetDebugVariables(void) {}
TALVANE_EXPORT void RegisterDebugVariable(uint32_t, void *) {}
TALVANE_EXPORT int GetDebugData(uint32_t *, uint32_t *, void **) { return 1; }
TALVANE_EXPORT int32_t FreeDebugData(void) { return 0; }
TALVANE_EXPORT uint32_t GetLogCount(uint8_t) { return 0; }
TALVANE_EXPORT uint32_t GetLogMessage(uint8_t, uint32_t, char *, uint32_t, uint32_t *, uint32_t *, uint32_t *) {
    return 0;
}

}  // extern "C"
