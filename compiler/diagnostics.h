// Diagnostics printed as GCC and Clang print them:
//
//   FILE:LINE:COL: error: MESSAGE
//   <the source line>
//         ^
//
// Every stage reports through one Diagnostics object; it counts errors,
// keeps a record of each diagnostic (tests and the fuzz harness look at
// them), and after the error limit prints one last line and tells the
// stages to stop (`stopped()`), so a file of garbage cannot flood the
// terminal.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/source.h"

namespace talvane::compiler {

enum class Severity { error, warning, note };

struct Diagnostic {
    Severity severity;
    Pos pos;  // may be invalid: a message about the run, not a place
    std::string message;
};

class Diagnostics {
public:
    Diagnostics(const SourceManager &sources, std::ostream &out) : sources_(sources), out_(out) {}

    void error(Pos pos, std::string message) { report(Severity::error, pos, std::move(message)); }
    void warning(Pos pos, std::string message) { report(Severity::warning, pos, std::move(message)); }
    // A note belongs to the diagnostic before it ("declared here"); it is
    // dropped when that one was.
    void note(Pos pos, std::string message) { report(Severity::note, pos, std::move(message)); }
    void report(Severity severity, Pos pos, std::string message);

    size_t error_count() const { return errors_; }
    size_t warning_count() const { return warnings_; }
    bool has_errors() const { return errors_ != 0; }

    // After this many errors the rest are dropped and stopped() turns true.
    // 0: no limit.
    void set_error_limit(size_t limit) { limit_ = limit; }
    bool stopped() const { return stopped_; }

    const std::vector<Diagnostic> &all() const { return records_; }
    const SourceManager &sources() const { return sources_; }

private:
    void print(const Diagnostic &d);

    const SourceManager &sources_;
    std::ostream &out_;
    std::vector<Diagnostic> records_;
    size_t errors_ = 0;
    size_t warnings_ = 0;
    size_t limit_ = 20;
    bool stopped_ = false;
    bool last_dropped_ = false;  // a following note is dropped with it
};

// The candidate closest to name by edit distance, compared case-
// insensitively, or an empty string when none is close enough to be a
// likely misspelling (at most one edit per three characters, at least one).
std::string did_you_mean(std::string_view name, const std::vector<std::string> &candidates);

// Text as diagnostics print it: valid UTF-8 without control characters
// (tabs kept); every other byte becomes '?', so the byte count is kept.
std::string printable_text(std::string_view text);

// Edit distance (Levenshtein) between two names, compared in upper case.
size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace talvane::compiler
