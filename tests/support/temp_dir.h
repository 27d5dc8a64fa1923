// A fresh temporary directory that the test process works in for the
// lifetime of the object: created, made the current directory, and removed
// again afterwards. Tests run in parallel, so every test that touches files
// (the retain store's names are relative) works in a directory of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/fresh_directory.h"

class TempDir {
public:
    TempDir() {
        previous_ = std::filesystem::current_path();
        path_ = fresh_directory("talvane-");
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
