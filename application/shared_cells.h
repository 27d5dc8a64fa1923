// Copies of cell values that another thread may write at the same moment.
//
// A host forces a value (RegisterDebugVariable) while the cycle thread may be
// saving or applying it; no lock covers the cells. These copies go byte by
// byte with relaxed atomics, so each byte is read or written whole and the
// sharing is defined; a value may still mix bytes of before and after a
// concurrent write, which is why whoever needs one consistent value (the
// retain save, whose CRC must match what it writes) copies it once first.
#pragma once

#include <cstddef>
#include <cstdint>

inline void copy_shared_bytes(void *destination, const void *source, size_t count) {
    auto *to = static_cast<uint8_t *>(destination);
    const auto *from = static_cast<const uint8_t *>(source);
    for (size_t i = 0; i < count; ++i) {
        __atomic_store_n(&to[i], __atomic_load_n(&from[i], __ATOMIC_RELAXED), __ATOMIC_RELAXED);
    }
}
