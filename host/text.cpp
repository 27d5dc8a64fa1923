// Small text helpers shared by the host's parsers and printers.
#include "host/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace host {

// Turns typed or stored text into fields and numbers, and turns names and raw bytes into text fit
// to print. The parsers return false on malformed input; the number parsers then leave their
// output untouched, while split_csv may have filled in some fields. For suggestions, nearest ranks
// candidates by edit_distance, which ignores case through upper, and did_you_mean words the
// result. The functions share no state.
std::string upper(const std::string &text) {
    std::string out = text;
    for (char &c : out) {
        // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences stay
        // intact.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equal_nocase(const std::string &a, const std::string &b) { return upper(a) == upper(b); }

std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            // The rest after the last separator is a part too, even when empty: "a,,b" gives three
            // parts and an empty text gives one.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Each pass reads one field and leaves i on the comma after it or at the end of the line. An empty
// line gives one empty field, and "a," gives two.
bool split_csv(const std::string &line, std::vector<std::string> *fields) {
    fields->clear();
    size_t i = 0;
    for (;;) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                // The line ended inside the quotes, so a quoted field cannot go on into a next
                // line.
                if (i >= line.size()) return false;
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    // A doubled quote stands for one: "a""b" in quotes reads as a"b.
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // After the closing quote only a comma or the end of the line may follow.
            if (i < line.size() && line[i] != ',') return false;
        } else {
            size_t at = line.find(',', i);
            field = line.substr(i, at == std::string::npos ? std::string::npos : at - i);
            // A quote inside an unquoted field is refused, not taken as text.
            if (field.find('"') != std::string::npos) return false;
            i = at == std::string::npos ? line.size() : at;
        }
        fields->push_back(field);
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

std::string trim(const std::string &text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool parse_integer(const std::string &text, int64_t min, int64_t max, int64_t *out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses an empty text and a sign alone.
    if (i == text.size()) return false;
    // Accumulate as a negative number, whose range is the larger one.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        int digit = c - '0';
        // Checked before the multiplication, since signed overflow is undefined. Division rounds
        // towards zero, which gives the exact limit: at -922337203685477580 a digit 8 still fits
        // and yields INT64_MIN, while a digit 9 is refused.
        if (value < (INT64_MIN + digit) / 10) return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so 9223372036854775808 without a minus is
        // refused.
        if (value == INT64_MIN) return false;
        value = -value;
    }
    if (value < min || value > max) return false;
    *out = value;
    return true;
}

// Takes digits with at most one point, such as "5", ".5" or "5.". The scan keeps out what strtod
// would also accept: signs, exponents, hexadecimal, "inf" and "nan".
bool parse_decimal(const std::string &text, double *out) {
    if (text.empty()) return false;
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    errno = 0;
    char *end = nullptr;
    double value = strtod(text.c_str(), &end);
    // errno tells a value outside the range of double; the end check refuses a text that strtod
    // read only in part.
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    *out = value;
    return true;
}

namespace {

// Length of the valid UTF-8 sequence at data[i], or 0.
size_t utf8_sequence(const unsigned char *data, size_t size, size_t i) {
    unsigned char c = data[i];
    size_t n;
    uint32_t min;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only codes past 10FFFF, so
    // neither starts a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > size) return 0;
    // The shift keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    uint32_t code = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((data[i + k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (data[i + k] & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 for code 0, and the surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    // C1 control characters are as dangerous on a terminal as C0 ones.
    if (code >= 0x80 && code <= 0x9F) return 0;
    return n;
}

}  // namespace

// Keeps printable ASCII and valid UTF-8 and writes other bytes as \xNN. A backslash in the text
// stays as it is, so the result is for reading, not for decoding.
std::string printable(const char *data, size_t size) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size;) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t n = c >= 0x80 ? utf8_sequence(bytes, size, i) : 0;
        if (n > 0) {
            out.append(data + i, n);
            i += n;
            continue;
        }
        char escape[8];
        snprintf(escape, sizeof escape, "\\x%02X", c);
        out += escape;
        // Only the one byte is escaped, so a broken sequence does not swallow the text after it:
        // C3 followed by "A" gives "\xC3A".
        ++i;
    }
    return out;
}

std::string printable(const std::string &text) { return printable(text.data(), text.size()); }

std::string quoted(const std::string &text) { return "\"" + printable(text) + "\""; }

size_t edit_distance(const std::string &a, const std::string &b) {
    std::string x = upper(a), y = upper(b);
    // Optimal string alignment: three rows of the dynamic table.
    std::vector<size_t> before(y.size() + 1), previous(y.size() + 1), current(y.size() + 1);
    // Row 0: reaching the first j characters from nothing takes j insertions.
    for (size_t j = 0; j <= y.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Two neighbours swapped cost 1 instead of 2: "TIEM" is 1 away from "TIME". This needs
            // the row before the previous one.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) best = std::min(best, before[j - 2] + 1);
            current[j] = best;
        }
        // The swaps move each row back by one without copying; current is left with the oldest
        // row, which the next pass overwrites.
        before.swap(previous);
        previous.swap(current);
    }
    // After the last swap the newest row is in previous, which is also right for an empty x.
    return previous[y.size()];
}

std::vector<std::string> nearest(const std::string &word, const std::vector<std::string> &candidates, size_t limit) {
    // Words of up to 5 characters allow 1 edit, 6 to 8 allow 2, longer ones 3.
    size_t allowed = std::min<size_t>(3, std::max<size_t>(1, word.size() / 3));
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string &candidate : candidates) {
        size_t d = edit_distance(word, candidate);
        // Distance 0 is the word itself, perhaps in another case, which is no suggestion.
        if (d == 0 || d > allowed) continue;
        bool seen = false;
        for (const auto &n : near) seen = seen || n.second == candidate;
        if (!seen) near.emplace_back(d, candidate);
    }
    // Stable, so equally near candidates keep the caller's order.
    std::stable_sort(near.begin(), near.end(),
                     [](const std::pair<size_t, std::string> &l, const std::pair<size_t, std::string> &r) {
                         return l.first < r.first;
                     });
    // Only the nearest: a farther candidate beside a near one is noise.
    std::vector<std::string> out;
    // near[0] is read only after k < near.size() has shown that there is one.
    for (size_t k = 0; k < near.size() && k < limit && near[k].first == near[0].first; ++k) out.push_back(near[k].second);
    return out;
}

std::string did_you_mean(const std::vector<std::string> &suggestions) {
    if (suggestions.empty()) return "";
    std::string text = " (did you mean ";
    for (size_t k = 0; k < suggestions.size(); ++k) {
        // Three names read "A, B or C".
        if (k > 0) text += k + 1 == suggestions.size() ? " or " : ", ";
        text += suggestions[k];
    }
    return text + "?)";
}

}  // namespace host
