// The process environment, which a loaded library reads at its start.
#include <cstdlib>

#include "platform/host_services.h"

bool plat_set_environment(const char *name, const char *value) {
    if (value == nullptr) return unsetenv(name) == 0;
    return setenv(name, value, 1) == 0;
}
