// Printing diagnostics with their source line and caret; the error limit;
// the did-you-mean helper.
#include "compiler/diagnostics.h"

#include <algorithm>
#include <ostream>

namespace talvane::compiler {

namespace {

const char *severity_name(Severity s) {
    switch (s) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: return "note";
    }
    return "error";
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Text that a terminal shows as it is: valid UTF-8 without control
// characters (tabs kept). Every other byte becomes '?', one for one, so a
// caret counted in bytes still stands under its column.
std::string printable_text(std::string_view text) {
    std::string out(text);
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) out[i] = '?';
            ++i;
            continue;
        }
        size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        unsigned long code = len ? c & (0x7Fu >> len) : 0;
        for (size_t k = 1; len && k < len; ++k) {
            if (i + k >= n || (b[i + k] & 0xC0) != 0x80) {
                len = 0;
                break;
            }
            code = (code << 6) | (b[i + k] & 0x3Fu);
        }
        const unsigned long least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (len == 0 || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code <= 0x9F) {
            out[i] = '?';
            ++i;
            continue;
        }
        i += len;
    }
    return out;
}

void Diagnostics::report(Severity severity, Pos pos, std::string message) {
    if (severity == Severity::note) {
        if (last_dropped_) return;
    } else if (stopped_) {
        last_dropped_ = true;
        return;
    }
    last_dropped_ = false;
    records_.push_back(Diagnostic{severity, pos, std::move(message)});
    if (severity == Severity::error) ++errors_;
    if (severity == Severity::warning) ++warnings_;
    print(records_.back());
    if (severity == Severity::error && limit_ != 0 && errors_ >= limit_) {
        stopped_ = true;
        out_ << "fatal error: too many errors emitted, stopping now\n";
    }
}

void Diagnostics::print(const Diagnostic &d) {
    if (!d.pos.valid() || d.pos.file >= sources_.size()) {
        out_ << "talvane-stc: " << severity_name(d.severity) << ": " << printable_text(d.message) << '\n';
        return;
    }
    const LineCol lc = sources_.line_col(d.pos);
    out_ << printable_text(sources_.name(d.pos.file)) << ':' << lc.line << ':' << lc.col << ": "
         << severity_name(d.severity) << ": " << printable_text(d.message) << '\n';
    // A very long line (generated code, a file of one line) is shown as a
    // window around the column, marked with "..." where it was cut.
    constexpr size_t kLongLine = 200, kBefore = 80, kWindow = 160;
    std::string_view raw = sources_.line_text(d.pos);
    size_t column = lc.col - 1;  // bytes before the caret
    std::string before, after;
    if (raw.size() > kLongLine) {
        const size_t start = std::min(column > kBefore ? column - kBefore : 0, raw.size());
        if (start > 0) before = "...";
        if (start + kWindow < raw.size()) after = "...";
        raw = raw.substr(start, kWindow);
        column = column - start + before.size();
    }
    const std::string line = before + printable_text(raw) + after;
    out_ << line << '\n';
    // The caret keeps the line's tabs, so it stands under the column in any
    // tab width.
    std::string caret;
    for (size_t i = 0; i < column && i < line.size(); ++i) caret += line[i] == '\t' ? '\t' : ' ';
    out_ << caret << "^\n";
}

size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t cost = upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string did_you_mean(std::string_view name, const std::vector<std::string> &candidates) {
    const size_t allowed = std::max<size_t>(1, name.size() / 3);
    size_t best = allowed + 1;
    std::string found;
    for (const std::string &c : candidates) {
        // Lengths that differ by more than the allowance cannot be close.
        const size_t gap = c.size() > name.size() ? c.size() - name.size() : name.size() - c.size();
        if (gap > allowed) continue;
        const size_t d = edit_distance(name, c);
        if (d < best && d > 0) {
            best = d;
            found = c;
        }
    }
    return best <= allowed ? found : std::string();
}

}  // namespace talvane::compiler
