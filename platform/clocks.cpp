// The clocks every part of the runtime reads, through seams that tests
// replace with controlled clocks ("wall_clock", "monotonic_clock"). The
// same for every backend: each provides only the system's readings.
#include "platform/platform.h"
#include "platform/seam.h"

namespace {
TALVANE_SEAM(wall_clock, "wall_clock", void (*)(int32_t *, uint16_t *), plat_system_wall_time);
TALVANE_SEAM(monotonic_clock, "monotonic_clock", int64_t (*)(), plat_system_monotonic_ns);
}  // namespace

void plat_wall_time(int32_t *seconds, uint16_t *milliseconds) { wall_clock(seconds, milliseconds); }

int64_t plat_monotonic_ns() { return monotonic_clock(); }
