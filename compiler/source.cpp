// Source files and the lookup of a position's line and column.
#include "compiler/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace talvane::compiler {

// Keeps source texts in memory and turns byte offsets into lines and columns. Text enters through
// add, directly or by way of load, and the id handed back is the file's index in files_. The
// line-start table is built by lines on the first lookup, and both line_col and line_text depend
// on it.
FileId SourceManager::add(std::string name, std::string text) {
    // A byte-order mark is not part of the program.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    files_.push_back(File{std::move(name), std::move(text), {}});
    return static_cast<FileId>(files_.size() - 1);
}

FileId SourceManager::load(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = std::strerror(errno);
        return kNoFile;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "read error";
        return kNoFile;
    }
    return add(path, text.str());
}

const std::vector<std::uint32_t> &SourceManager::lines(const File &file) const {
    if (file.line_starts.empty()) {
        file.line_starts.push_back(0);
        for (std::uint32_t i = 0; i < file.text.size(); ++i)
            if (file.text[i] == '\n') file.line_starts.push_back(i + 1);
    }
    return file.line_starts;
}

LineCol SourceManager::line_col(Pos pos) const {
    if (!pos.valid() || pos.file >= files_.size()) return {};
    const File &file = files_[pos.file];
    const auto &starts = lines(file);
    // An offset past the text is pulled back to its end, so an end-of-file position still gets a
    // line.
    const std::uint32_t offset = std::min<std::uint32_t>(pos.offset, static_cast<std::uint32_t>(file.text.size()));
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    const size_t line = static_cast<size_t>(it - starts.begin());  // 1-based
    return LineCol{static_cast<std::uint32_t>(line), offset - starts[line - 1] + 1};
}

std::string_view SourceManager::line_text(Pos pos) const {
    if (!pos.valid() || pos.file >= files_.size()) return {};
    const File &file = files_[pos.file];
    const LineCol lc = line_col(pos);
    const std::uint32_t start = lines(file)[lc.line - 1];
    std::uint32_t end = start;
    while (end < file.text.size() && file.text[end] != '\n') ++end;
    // A CRLF line end is not part of the line; a lone CR inside it is
    // (diagnostics print it as '?').
    if (end > start && file.text[end - 1] == '\r') --end;
    return std::string_view(file.text).substr(start, end - start);
}

}  // namespace talvane::compiler
