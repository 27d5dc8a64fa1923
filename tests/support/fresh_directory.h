// A new directory of a random name under the system's temporary directory,
// for the test suite's fixtures and for programs with a main of their own
// (the chaos host, the benchmarks): it needs nothing of GoogleTest.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

// The name is the prefix and 16 random hexadecimal digits, and the directory
// is made only if it does not exist yet, so it belongs to the caller alone
// even when many processes make theirs at once. Empty when none could be
// made.
inline std::filesystem::path fresh_directory(const char *prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        snprintf(name, sizeof name, "%s%016llx", prefix, static_cast<unsigned long long>(random()));
        std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) return path;
    }
    return {};
}
