// Sleeping. Sleep counts on the system's interrupt time, which setting the
// wall clock does not move.
#include <windows.h>

#include "platform/host.h"

void plat_sleep_ms(uint32_t ms) { Sleep(ms); }
