// The debugger's extension hooks. (Placeholder until the debugger lands: no
// variable table, no trace, no retain; the stop still wakes a waiting host.)
#include "platform/export.h"
#include "talvane/debug.h"
#include "talvane/runtime.h"

extern "C" {

TALVANE_EXPORT void __init_debug(void) {}
TALVANE_EXPORT void __retrieve_debug(void) {}
TALVANE_EXPORT void __publish_debug(void) {}
TALVANE_EXPORT void __cleanup_debug(void) { InitiateDebugTransfer(); }

}  // extern "C"
