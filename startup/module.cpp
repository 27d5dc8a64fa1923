// Load and unload hooks: they create and delete Atomic64CS, the exported
// lock that once stood behind AtomicCompareExchange64; that call is now one
// native compare-exchange, but the lock keeps its life from load to unload
// for the hosts that refer to the export. How the hooks are attached to the
// library's loading is the platform backend's (module_glue.cpp in its
// folder).
#include "startup/module.h"

#include "platform/platform.h"
#include "talvane/runtime.h"

extern "C" {

void talvane_dll_init(void) { plat_lock_init(&Atomic64CS); }

void talvane_dll_destroy(void) { plat_lock_destroy(&Atomic64CS); }

}  // extern "C"
