// Load and unload hooks: they create and delete the lock behind
// AtomicCompareExchange64, so that it is usable before any export is called.
// How they are attached to the library's loading is the platform backend's
// (module_glue.cpp in its folder).
#include "startup/module.h"

#include "platform/platform.h"
#include "talvane/runtime.h"

extern "C" {

void talvane_dll_init(void) { plat_lock_init(&Atomic64CS); }

void talvane_dll_destroy(void) { plat_lock_destroy(&Atomic64CS); }

}  // extern "C"
