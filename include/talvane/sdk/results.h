// What a compiled FUNCTION returns when its result is an array: C++
// returns no C array, so the cells travel in a structure of their own,
// copied like any value (`F(x).v[2]`, `a := F(x)`).
#pragma once

#include <cstddef>

namespace talvane::st {

template <typename Cell, size_t N>
struct ArrayResult {
    Cell v[N];
};

}  // namespace talvane::st
