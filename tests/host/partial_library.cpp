// A library with the start and stop exports only: the host must refuse it,
// naming the first export it lacks, before it starts anything.
#include "platform/export.h"

extern "C" {

TALVANE_EXPORT int startPLC(int argc, char **argv) {
    (void)argc;
    (void)argv;
    return 0;
}

TALVANE_EXPORT void stopPLC(void) {}

}  // extern "C"
