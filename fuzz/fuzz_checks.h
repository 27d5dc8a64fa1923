// Checks shared by the harnesses.
#pragma once

#include <cstddef>
#include <string>

// Whether text holds anything that a terminal could take for a control: a C0
// control, DEL, a C1 control (U+0080..U+009F, also as raw bytes 0x80..0x9F)
// or bytes that are not valid UTF-8 (a terminal may read them as C1).
inline bool has_control(const std::string &text) {
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x20 || c == 0x7F) return true;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > n) return true;
        unsigned long code = c & (0x7Fu >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return true;
            code = (code << 6) | (b[i + k] & 0x3Fu);
        }
        const unsigned long least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return true;
        if (code <= 0x9F) return true;  // C1
        i += len;
    }
    return false;
}
