// A fresh temporary directory that the test process works in for the
// lifetime of the object: created, made the current directory, and removed
// again afterwards. Tests run in parallel, so every test that touches files
// (the retain store's names are relative) works in a directory of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

class TempDir {
public:
    TempDir() {
        previous_ = std::filesystem::current_path();
        // A random name, created only if it does not exist yet: the directory
        // is this process's alone.
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            char name[32];
            snprintf(name, sizeof name, "talvane-%016llx", static_cast<unsigned long long>(random()));
            std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
        }
        if (path_.empty()) {
            ADD_FAILURE() << "cannot create a temporary directory";
            return;
        }
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
