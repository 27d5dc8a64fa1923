// Lowering a host thread's priority: one step below normal.
#include <windows.h>

#include "platform/host_services.h"

bool plat_thread_lower_priority() { return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0; }
