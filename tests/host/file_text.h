// The whole text written so far to a temporary file.
#pragma once

#include <cstdio>
#include <string>

inline std::string contents(FILE *file) {
    fflush(file);
    rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}
