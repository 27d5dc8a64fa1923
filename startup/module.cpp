// Load and unload glue: the module constructor and destructor of the shared
// library. They create and delete Atomic64CS, the exported lock that once
// stood behind AtomicCompareExchange64; that call is now one native
// compare-exchange, but the lock keeps its life from load to unload for the
// hosts that refer to the export.
#include "platform/platform.h"
#include "talvane/runtime.h"

extern "C" {

__attribute__((constructor)) void talvane_dll_init(void) { plat_lock_init(&Atomic64CS); }

__attribute__((destructor)) void talvane_dll_destroy(void) { plat_lock_destroy(&Atomic64CS); }

}  // extern "C"
