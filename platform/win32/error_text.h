// The system's words for an error code, shared by the runtime's and the
// host's platform calls (plat_error_words, plat_error_text), which are
// linked into different programs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace win32 {

inline void error_text(int code, char *out, uint32_t size) {
    if (size == 0) return;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, out, size, nullptr);
    if (n == 0) {
        snprintf(out, size, "error %d", code);
        return;
    }
    // The system's text ends with a line break and often a full stop.
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == '.' || out[n - 1] == ' ')) out[--n] = '\0';
}

}  // namespace win32
