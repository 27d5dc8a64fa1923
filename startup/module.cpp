// Load and unload glue: the module constructor and destructor of the shared
// library. They create and delete the lock behind AtomicCompareExchange64, so
// that it is usable before any export is called.
#include "platform/platform.h"
#include "talvane/runtime.h"

extern "C" {

__attribute__((constructor)) void talvane_dll_init(void) { plat_lock_init(&Atomic64CS); }

__attribute__((destructor)) void talvane_dll_destroy(void) { plat_lock_destroy(&Atomic64CS); }

}  // extern "C"
