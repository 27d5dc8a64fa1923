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

// A source line as printed under a message: control characters (other than
// tab) become spaces, so a stray byte of the input cannot drive the terminal.
std::string printable(std::string_view line) {
    std::string out(line);
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace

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
        out_ << "talvane-stc: " << severity_name(d.severity) << ": " << d.message << '\n';
        return;
    }
    const LineCol lc = sources_.line_col(d.pos);
    out_ << sources_.name(d.pos.file) << ':' << lc.line << ':' << lc.col << ": " << severity_name(d.severity)
         << ": " << d.message << '\n';
    const std::string line = printable(sources_.line_text(d.pos));
    out_ << line << '\n';
    // The caret keeps the line's tabs, so it stands under the column in any
    // tab width.
    std::string caret;
    for (std::uint32_t i = 0; i + 1 < lc.col && i < line.size(); ++i) caret += line[i] == '\t' ? '\t' : ' ';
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
