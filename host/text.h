// Small text helpers shared by the host's parsers and printers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// ASCII upper case (IEC identifiers and keywords are case-insensitive).
std::string upper(const std::string &text);
bool equal_nocase(const std::string &a, const std::string &b);
std::vector<std::string> split(const std::string &text, char separator);
// The fields of one CSV line: separated by commas, a field in double quotes
// holding commas and doubled quotes (""). False, with `fields` unspecified,
// for a quote that is not closed or text after a closing quote.
bool split_csv(const std::string &line, std::vector<std::string> *fields);
std::string trim(const std::string &text);

// Whole-text decimal integer within [min, max]; false on anything else
// (empty text, stray characters, overflow).
bool parse_integer(const std::string &text, int64_t min, int64_t max, int64_t *out);
// Whole-text non-negative decimal number with an optional fraction ("2.5").
bool parse_decimal(const std::string &text, double *out);

// Text safe to print on a terminal: control characters, DEL and bytes that
// are not valid UTF-8 become \xNN escapes, so that a message or a value from
// the application can never move the cursor or retitle the window.
std::string printable(const std::string &text);
std::string printable(const char *data, size_t size);

// "text" in double quotes, printable.
std::string quoted(const std::string &text);

// Edit distance (insertions, deletions, substitutions and swaps of two
// neighbours, each 1), ignoring ASCII case.
size_t edit_distance(const std::string &a, const std::string &b);
// The candidates nearest to a misspelt `word`: of those within a third of
// its length (at least 1, at most 3 edits), the ones at the least distance,
// in their given order, at most `limit`.
std::vector<std::string> nearest(const std::string &word, const std::vector<std::string> &candidates,
                                 size_t limit = 3);
// " (did you mean X, Y or Z?)", or "" when nothing is near.
std::string did_you_mean(const std::vector<std::string> &suggestions);

}  // namespace host
