// Files: the replacing rename.
#include <cstdio>

#include "platform/platform.h"

// POSIX rename replaces an existing target atomically.
bool plat_file_replace(const char *from, const char *to) { return std::rename(from, to) == 0; }
