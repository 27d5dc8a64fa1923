// Source files of one compiler run and positions inside them.
//
// A position is a file id and a byte offset, eight bytes, copied freely into
// every token and syntax node; it becomes FILE:LINE:COL only when a
// diagnostic is printed (the line table of a file is built once, on first
// use, and searched by bisection).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace talvane::compiler {

using FileId = std::uint32_t;
inline constexpr FileId kNoFile = 0xFFFFFFFFu;

struct Pos {
    FileId file = kNoFile;
    std::uint32_t offset = 0;  // byte offset into the file's text

    bool valid() const { return file != kNoFile; }
};

// Line and column, both counted from 1; the column counts bytes, as GCC's
// and Clang's do.
struct LineCol {
    std::uint32_t line = 0;
    std::uint32_t col = 0;
};

class SourceManager {
public:
    // Adds a file under the name diagnostics print. A UTF-8 byte-order mark
    // at the start is dropped, so columns on the first line count from the
    // first real character.
    FileId add(std::string name, std::string text);
    // Reads a file from disk; kNoFile (and a reason in *error) when it
    // cannot be read.
    FileId load(const std::string &path, std::string *error);

    size_t size() const { return files_.size(); }
    const std::string &name(FileId file) const { return files_.at(file).name; }
    std::string_view text(FileId file) const { return files_.at(file).text; }

    LineCol line_col(Pos pos) const;
    // The text of the line holding pos, without its end-of-line characters.
    std::string_view line_text(Pos pos) const;
    Pos pos(FileId file, std::uint32_t offset) const { return Pos{file, offset}; }

private:
    struct File {
        std::string name;
        std::string text;
        mutable std::vector<std::uint32_t> line_starts;  // built on first lookup
    };
    const std::vector<std::uint32_t> &lines(const File &file) const;
    // A deque: adding a file moves no other, so the text views handed out
    // (tokens, lines) stay valid for the manager's life.
    std::deque<File> files_;
};

}  // namespace talvane::compiler
