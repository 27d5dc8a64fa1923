// The system's words for an error code, shared by the runtime's and the
// host's platform calls (plat_error_words, plat_error_text), which are
// linked into different programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace posix {

inline void error_text(int code, char *out, uint32_t size) {
    if (size == 0) return;
    // The GNU strerror_r, which may return a static text instead of filling `out`.
    const char *text = strerror_r(code, out, size);
    if (text != out) snprintf(out, size, "%s", text);
}

}  // namespace posix
