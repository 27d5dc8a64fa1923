// The process environment, which a loaded library reads at its start. The
// C runtime's copy is the one getenv reads (in the program and in every DLL
// that shares the C runtime), so it is changed through _putenv_s, which
// also sets the process's own environment block.
#include <cstdlib>

#include "platform/host_services.h"

bool plat_set_environment(const char *name, const char *value) {
    // An empty value removes the variable.
    return _putenv_s(name, value != nullptr ? value : "") == 0;
}
