// Replacing a seam (platform/seam.h) for the length of a scope: the
// replacement goes in at construction and the original comes back at
// destruction. A seam that does not exist, or has another type, fails the
// test at once rather than leaving the original in place unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/seam.h"

template <typename Fn>
class ScopedSeam {
public:
    ScopedSeam(const char *name, Fn replacement) : name_(name) {
        bool replaced = talvane::seam_set(name, replacement);
        EXPECT_TRUE(replaced) << "no seam \"" << name << "\" of this type";
    }
    ~ScopedSeam() { talvane::seam_reset(name_.c_str()); }
    ScopedSeam(const ScopedSeam &) = delete;
    ScopedSeam &operator=(const ScopedSeam &) = delete;

private:
    std::string name_;
};

// Replaces the seam until the test resets it (talvane::seam_reset); false
// fails the test.
template <typename Fn>
void replace_seam(const char *name, Fn replacement) {
    EXPECT_TRUE(talvane::seam_set(name, replacement)) << "no seam \"" << name << "\" of this type";
}
