// The Python bridge's extension hooks. (Placeholder until the bridge lands:
// the cycle takes and gives back the Python lock; the stop wakes the
// evaluator.)
#include "platform/export.h"
#include "talvane/python.h"
#include "talvane/runtime.h"

namespace {
bool plc_holds_lock = false;
}

extern "C" {

TALVANE_EXPORT int __init_py_ext(int argc, char **argv) {
    (void)argc;
    (void)argv;
    plc_holds_lock = false;
    return 0;
}
TALVANE_EXPORT void __cleanup_py_ext(void) { UnBlockPythonCommands(); }
TALVANE_EXPORT void __retrieve_py_ext(void) { plc_holds_lock = TryLockPython() != 0; }
TALVANE_EXPORT void __publish_py_ext(void) {
    if (plc_holds_lock) UnLockPython();
}

}  // extern "C"
