// The names file: parsing, and finding variables by full path or suffix.
#include "host/names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "host/text.h"
#include "platform/host_services.h"
#include "talvane/types.hpp"

namespace host {

namespace {

// The header of a names file with the labels column (an application with
// enumerations), without it, and those of older builds, without the location
// column and without the retain column too: all four load.
const char kHeaderWithLabels[] = "index,path,iec_type,type_code,size,retain,location,labels";
// The text must match byte for byte: parse_names compares the whole header line with these
// constants, and the number of columns it then demands of every row follows from which one
// matched.
const char kHeader[] = "index,path,iec_type,type_code,size,retain,location";
const char kHeaderWithoutLocation[] = "index,path,iec_type,type_code,size,retain";
const char kHeaderWithoutRetain[] = "index,path,iec_type,type_code,size";

// Accepts dotted paths of printable ASCII without spaces or double quotes. The three checks on
// points leave no empty component: ".A", "A." and "A..B" are all refused, so code that cuts a path
// at its points gets a name on either side.
bool valid_path(const std::string &path) {
    if (path.empty() || path.front() == '.' || path.back() == '.') return false;
    if (path.find("..") != std::string::npos) return false;
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '"') return false;
    }
    return true;
}

// ASCII letters, digits and underscores, tested by range so that the locale has no say. A leading
// digit passes here; valid_identifier is the stricter form. Anything with brackets or spaces is
// refused.
bool valid_type_name(const std::string &name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The test for empty comes first because name[0] is read right after it.
bool valid_identifier(const std::string &name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return valid_type_name(name);
}

// A whole decimal number of at most `max`, without a sign.
bool parse_unsigned(const std::string &text, uint64_t max, uint64_t *out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before the multiplication, so value * 10 + digit cannot pass max or
        // wrap. With max 255 and value 25, digit 5 gives (255 - 5) / 10 = 25 and is taken, digit 6
        // gives 249 / 10 = 24 and is refused. The subtraction needs a max of at least 9.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// The labels field of an entry of IEC type `iec_type` (upper case), type
// code `code` and `size` bytes: NAME=VALUE pairs joined by ';', each value
// within the type's range, each name once (ignoring case, as ST does). An
// enumeration is stored as an integer: the name and the code must both say
// the same integer type.
bool parse_labels(const std::string &text, const std::string &iec_type, uint32_t code, uint32_t size,
                  EnumLabels *labels, std::string *why) {
    const talvane::TypeRow *row = talvane::type_row_named(iec_type.c_str());
    const bool is_signed = row != nullptr && row->type_class == TYPE_CLASS_SIGNED;
    // The two lookups are compared by address: name and code must lead to the same row of the type
    // table. A name without a row stops at the first test, so the later ones may read through the
    // pointer.
    if (row == nullptr || row != talvane::type_row(code) || row->size != size ||
        (!is_signed && row->type_class != TYPE_CLASS_UNSIGNED)) {
        *why = "labels " + quoted(text) + " on an entry of type " + iec_type + " (an enumeration's values are integers)";
        return false;
    }
    // The limits for both kinds of integer come from the width: 2 bytes give 16 bits, min -32768,
    // max 32767 and mask 0xFFFF. 64 bits are a case apart because shifting a 64-bit value by 64 is
    // undefined in C++.
    const unsigned bits = 8 * size;
    const int64_t min = bits >= 64 ? INT64_MIN : -(int64_t{1} << (bits - 1));
    const int64_t max = bits >= 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
    const uint64_t mask = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
    labels->clear();
    // Labels keep the order of the text. A piece without '=' is refused, an empty one included. On
    // failure the list holds the labels read so far, so the caller must drop it.
    for (const std::string &pair : split(text, ';')) {
        size_t eq = pair.find('=');
        std::string name = pair.substr(0, eq);
        const std::string number = eq == std::string::npos ? "" : pair.substr(eq + 1);
        int64_t value = 0;
        uint64_t pattern = 0;
        bool ok = eq != std::string::npos && valid_identifier(name);
        if (ok && is_signed) {
            ok = parse_integer(number, min, max, &value);
            // The pattern is the value as stored in the type's width: -1 in a 2-byte type becomes
            // 0xFFFF, while value stays -1.
            pattern = static_cast<uint64_t>(value) & mask;
        } else if (ok) {
            // Unsigned: every value of the type (an optional + before it).
            ok = parse_unsigned(number.compare(0, 1, "+") == 0 ? number.substr(1) : number, mask, &pattern);
            value = static_cast<int64_t>(pattern);  // above INT64_MAX: the pattern, as C++ converts
        }
        if (!ok) {
            *why = "bad label " + quoted(pair) + " (NAME=VALUE pairs joined by ';', each value a " + iec_type + ")";
            return false;
        }
        // Compares with every label already taken, since equal names may differ in case;
        // RUN=1;Run=2 is refused.
        for (const EnumLabel &l : *labels) {
            if (equal_nocase(l.name, name)) {
                *why = "label " + name + " is given twice";
                return false;
            }
        }
        labels->push_back({name, pattern, value});
    }
    return true;
}

// Whether `name` is `path` or a suffix of it that starts at a component.
bool suffix_matches(const std::string &path, const std::string &name) {
    // Without this test the subtraction below would wrap for a name longer than the path.
    if (name.size() > path.size()) return false;
    size_t start = path.size() - name.size();
    // The character before the match must be a point, unless the match is the whole path. "B.C"
    // matches "A.B.C", but "C" does not match "A.BC", where the character before it is 'B'.
    if (start > 0 && path[start - 1] != '.') return false;
    return equal_nocase(path.substr(start), name);
}

}  // namespace

uint32_t type_size_of_code(uint32_t type_code) { return talvane::type_size(type_code); }

bool traceable(const VarEntry &entry) { return talvane::is_traceable_code(entry.type_code); }

// Puts the names file beside the library: "build/libtalvane.so.1" gives
// "build/talvane.variables.csv". The directory keeps its separator, and a bare file name gives a
// bare file name.
std::string names_file_for_library(const std::string &library_path) {
    size_t slash = library_path.find_last_of(plat_path_separators());
    std::string directory = slash == std::string::npos ? "" : library_path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? library_path : library_path.substr(slash + 1);
    // A file called just "lib" keeps its name, as nothing would be left of it.
    if (file.compare(0, 3, "lib") == 0 && file.size() > 3) file = file.substr(3);
    // libtalvane.so, libtalvane.so.1 and libtalvane.dll all give "talvane".
    size_t dot = file.find('.');
    // Cuts at the first point, so a version after the extension goes too. A point in first place
    // is left alone, or the name would become empty: "lib.so" has become ".so" by now and gives
    // ".so.variables.csv".
    if (dot != std::string::npos && dot > 0) file = file.substr(0, dot);
    return directory + file + ".variables.csv";
}

// Reads the text line by line into the table and stops at the first bad line, with its number in
// the error. The table is cleared at the start but not on failure, when it may hold the entries
// before the bad line; use it only after true is returned.
bool parse_names(const std::string &text, NameTable *table, std::string *error) {
    table->entries.clear();
    std::vector<std::string> lines = split(text, '\n');
    table->retain_known = false;
    table->location_known = false;
    table->labels_known = false;
    bool header_seen = false;
    size_t columns = 0;
    // The labels of the entry before: the entries of one enumeration type
    // (an array of them) share one list.
    std::string last_labels;
    std::string last_labels_type;
    int64_t last_labels_code = 0;
    std::shared_ptr<const EnumLabels> shared_labels;
    std::vector<std::string> fields;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        // Files with CRLF line ends load too; left in place, the '\r' would spoil the comparison
        // with the header and stick to the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string where = "line " + std::to_string(n + 1) + ": ";
        // Blank lines are passed over, before the header as well, but still count in the line
        // numbers of the errors.
        if (trim(line).empty()) continue;
        if (!header_seen) {
            if (line != kHeaderWithLabels && line != kHeader && line != kHeaderWithoutLocation &&
                line != kHeaderWithoutRetain) {
                *error = where + "expected the header \"" + kHeaderWithLabels + "\" or \"" + kHeader +
                         "\" (or, from an older build, \"" + kHeaderWithoutLocation + "\" or \"" +
                         kHeaderWithoutRetain + "\")";
                return false;
            }
            header_seen = true;
            // Each column implies the ones before it, so labels_known sets location_known, and
            // retain_known is false for the shortest header alone. The flags let later code tell a
            // column that is absent from one that is empty or 0.
            table->labels_known = line == kHeaderWithLabels;
            table->location_known = table->labels_known || line == kHeader;
            table->retain_known = line != kHeaderWithoutRetain;
            columns = table->labels_known ? 8 : table->location_known ? 7 : table->retain_known ? 6 : 5;
            continue;
        }
        // A path with a comma in its index, such as A[1,2], has to be quoted to count as one
        // field.
        if (!split_csv(line, &fields)) {
            *error = where + "a quoted field is not closed, or text follows its closing quote";
            return false;
        }
        // From here on fields[0] to fields[4] exist; the reads of fields[5] to fields[7] are each
        // guarded by the column count.
        if (fields.size() != columns) {
            *error = where + "expected " + std::to_string(columns) + " fields, as the header has, found " +
                     std::to_string(fields.size());
            return false;
        }
        // Read as 64-bit integers with UINT32_MAX as the upper limit, so the casts to uint32_t
        // further down lose nothing.
        int64_t index = 0, code = 0, size = 0;
        if (!parse_integer(fields[0], 0, UINT32_MAX, &index)) {
            *error = where + "bad index " + quoted(fields[0]);
            return false;
        }
        // Indexes must rise strictly, which also rules out duplicates; gaps are allowed here.
        // check_retain_marks relies on this order, and check_names_against_library on there being
        // no index twice.
        if (!table->entries.empty() && index <= table->entries.back().index) {
            *error = where + "index " + fields[0] + " does not follow index " +
                     std::to_string(table->entries.back().index);
            return false;
        }
        if (!valid_path(fields[1])) {
            *error = where + "bad path " + quoted(fields[1]);
            return false;
        }
        if (!valid_type_name(fields[2])) {
            *error = where + "bad type name " + quoted(fields[2]);
            return false;
        }
        if (!parse_integer(fields[3], 0, UINT32_MAX, &code)) {
            *error = where + "bad type code " + quoted(fields[3]);
            return false;
        }
        if (!parse_integer(fields[4], 0, UINT32_MAX, &size)) {
            *error = where + "bad size " + quoted(fields[4]);
            return false;
        }
        // Traces are decoded with the sizes of the type codes; a names file
        // that disagrees with them would misplace every later value.
        uint32_t code_size = type_size_of_code(static_cast<uint32_t>(code));
        // Codes that are not traceable are exempt: their size is taken as the file gives it.
        if (talvane::is_traceable_code(static_cast<uint32_t>(code)) && static_cast<uint32_t>(size) != code_size) {
            *error = where + "size " + fields[4] + " does not match type code " + fields[3] + " (" +
                     std::to_string(code_size) + " bytes)";
            return false;
        }
        // Stays false when the file has no retain column; retain_known tells that case from a mark
        // of 0.
        bool retained = false;
        if (columns >= 6) {
            if (fields[5] != "0" && fields[5] != "1") {
                *error = where + "bad retain mark " + quoted(fields[5]) + " (1 or 0)";
                return false;
            }
            retained = fields[5] == "1";
        }
        VarEntry entry;
        // An empty field means the variable has no location, and located then keeps its default.
        if (columns >= 7 && !fields[6].empty()) {
            if (!parse_location(fields[6], &entry.location)) {
                *error = where + "bad location " + quoted(fields[6]) + " (such as %IX0.0, %QW3, %MD2)";
                return false;
            }
            // A value at a location of another size would be read and
            // written at the wrong width by every client of the image.
            std::string misfit;
            if (!location_fits(entry.location, upper(fields[2]), static_cast<uint32_t>(size), &misfit)) {
                *error = where + fields[1] + " at " + misfit;
                return false;
            }
            entry.located = true;
        }
        if (columns == 8 && !fields[7].empty()) {
            const std::string type = upper(fields[2]);
            // The parsed list is reused only if text, type and code all equal those of the last
            // labelled entry. The text alone is not enough: A=-1 has the pattern 0xFF in a 1-byte
            // type and 0xFFFF in a 2-byte one. Entries without labels in between do not end the
            // sharing.
            if (fields[7] != last_labels || type != last_labels_type || code != last_labels_code ||
                shared_labels == nullptr) {
                EnumLabels labels;
                std::string why;
                if (!parse_labels(fields[7], type, static_cast<uint32_t>(code), static_cast<uint32_t>(size), &labels,
                                  &why)) {
                    *error = where + fields[1] + ": " + why;
                    return false;
                }
                // The list is const because many entries may point to it; a change made through
                // one would show in all of them.
                shared_labels = std::make_shared<const EnumLabels>(std::move(labels));
                last_labels = fields[7];
                last_labels_type = type;
                last_labels_code = code;
            }
            entry.labels = shared_labels;
        }
        entry.index = static_cast<uint32_t>(index);
        entry.retained = retained;
        entry.path = fields[1];
        entry.iec_type = upper(fields[2]);
        entry.type_code = static_cast<uint32_t>(code);
        entry.size = static_cast<uint32_t>(size);
        table->entries.push_back(entry);
    }
    // Reached for a text of nothing but blank lines as well. A header without rows is accepted and
    // gives an empty table.
    if (!header_seen) {
        *error = "the file is empty";
        return false;
    }
    return true;
}

// Reads the whole file and hands it to parse_names. Binary mode passes the bytes on unchanged, so
// line ends are dealt with there and not by the C library.
bool load_names_file(const std::string &path, NameTable *table, std::string *error) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read names file " + path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart, and it must be asked before fclose ends the stream's life.
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        *error = "cannot read names file " + path;
        return false;
    }
    std::string reason;
    if (!parse_names(text, table, &reason)) {
        *error = "names file " + path + ", " + reason;
        return false;
    }
    return true;
}

Lookup find_variable(const NameTable &table, const std::string &name, size_t *position,
                     std::vector<size_t> *candidates) {
    candidates->clear();
    if (name.empty()) return Lookup::unknown;
    // If two paths differ only in case, the first is taken; short_names keeps to the same rule.
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (equal_nocase(table.entries[i].path, name)) {
            *position = i;
            return Lookup::found;
        }
    }
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (suffix_matches(table.entries[i].path, name)) candidates->push_back(i);
    }
    if (candidates->empty()) return Lookup::unknown;
    if (candidates->size() > 1) return Lookup::ambiguous;
    *position = candidates->front();
    return Lookup::found;
}

// Meant for the results unknown and ambiguous; candidates must be the list that find_variable
// filled for the same table, as its positions are used as indexes without a check.
std::string lookup_error(const NameTable &table, const std::string &name, Lookup result,
                         const std::vector<size_t> &candidates) {
    if (result == Lookup::unknown) {
        std::string hint = did_you_mean(nearest_names(table, name, false));
        return "unknown variable " + quoted(name) + (hint.empty() ? " (talvane vars lists them)" : hint);
    }
    std::string message = "ambiguous variable " + quoted(name) + ": it ends " +
                          std::to_string(candidates.size()) + " paths (";
    // The message counts all candidates but lists the first four, with "..." when there are more.
    const size_t shown = 4;
    for (size_t k = 0; k < candidates.size() && k < shown; ++k) {
        if (k > 0) message += ", ";
        message += table.entries[candidates[k]].path;
    }
    if (candidates.size() > shown) message += ", ...";
    message += "); give more of the path";
    return message;
}

namespace {

// Whether `path` lies under the block `block` (case-insensitive): a member
// (BLOCK.X) or an element (BLOCK[3], BLOCK[1,2].Y) of it.
bool under_block(const std::string &path, const std::string &block) {
    // The length test comes first, so the character after the prefix exists when it is read. That
    // character keeps MOTOR from claiming MOTOR1.X, and a path equal to the block is not under it.
    return path.size() > block.size() && (path[block.size()] == '.' || path[block.size()] == '[') &&
           equal_nocase(path.substr(0, block.size()), block);
}

// The blocks of a table: every path prefix that ends before a point or an
// index (an array: RES0.INSTANCE0.A of A[0]..A[9]), each once, in table
// order.
std::vector<std::string> blocks_of(const NameTable &table) {
    std::vector<std::string> blocks;
    std::unordered_set<std::string> seen;
    for (const VarEntry &entry : table.entries) {
        const std::string &path = entry.path;
        // Each pass resumes one past the last separator. R.A[0].X gives R, R.A and R.A[0]; the
        // full path itself is not added, as no separator follows it.
        for (size_t at = path.find_first_of(".["); at != std::string::npos; at = path.find_first_of(".[", at + 1)) {
            // Nested arrays: G and G[1] of G[1][2] are blocks, each its own.
            std::string prefix = path.substr(0, at);
            // The set answers whether a prefix is new, the vector keeps the order of first
            // appearance.
            if (seen.insert(prefix).second) blocks.push_back(prefix);
        }
    }
    return blocks;
}

// One more than the points in the name, so the result is at least 1 even for an empty name.
size_t components(const std::string &name) { return static_cast<size_t>(std::count(name.begin(), name.end(), '.')) + 1; }

// The end of `path` with `count` components (the whole path when it has fewer).
std::string last_components(const std::string &path, size_t count) {
    // Walks back from the end, one point per round. For "A.B.C" and count 2, start goes from 5 to
    // 3 to 1, and the text after it is "B.C". Count must be at least 1: with 0 the substr below
    // would begin past the end and throw.
    size_t start = path.size();
    for (size_t k = 0; k < count; ++k) {
        size_t dot = start == 0 ? std::string::npos : path.rfind('.', start - 1);
        if (dot == std::string::npos) return path;
        start = dot;
    }
    return path.substr(start + 1);
}

}  // namespace

// Resolves a name to one variable or to everything under one block. A variable gives one position
// and an empty block; a block gives its full path and the positions of its members in table order.
// Candidates is filled only when the result is ambiguous, with full paths rather than positions,
// since blocks have no entry of their own.
Lookup find_selection(const NameTable &table, const std::string &name, std::vector<size_t> *positions,
                      std::string *block, std::vector<std::string> *candidates) {
    positions->clear();
    block->clear();
    candidates->clear();
    size_t position = 0;
    std::vector<size_t> variables;
    Lookup variable = find_variable(table, name, &position, &variables);
    std::vector<std::string> blocks = blocks_of(table);
    std::vector<std::string> block_matches;
    for (const std::string &b : blocks) {
        if (equal_nocase(b, name)) {
            // A block's full path wins, as a variable's does.
            block_matches.assign(1, b);
            // Dropping the variables and the earlier result skips the return for a variable below
            // and leaves this block as the sole candidate, even if the name was also the full path
            // of a variable.
            variables.clear();
            variable = Lookup::unknown;
            break;
        }
        if (!name.empty() && suffix_matches(b, name)) block_matches.push_back(b);
    }
    // An empty variables list with the result found means a full path matched, which beats blocks
    // that merely end with the name. A lone suffix match must have no rival: with X.M a variable
    // and Y.M a block, "M" falls through and is ambiguous.
    if (variable == Lookup::found && (variables.empty() || block_matches.empty())) {
        // An exact path, or the only variable and no block it could also mean.
        positions->push_back(position);
        return Lookup::found;
    }
    for (size_t v : variables) candidates->push_back(table.entries[v].path);
    for (const std::string &b : block_matches) candidates->push_back(b);
    if (candidates->empty()) return Lookup::unknown;
    // A single candidate left at this point is a block, because a lone variable without a matching
    // block has already returned. So block_matches has a first element to take.
    if (candidates->size() > 1) return Lookup::ambiguous;
    *block = block_matches.front();
    candidates->clear();
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (under_block(table.entries[i].path, *block)) positions->push_back(i);
    }
    return Lookup::found;
}

std::string selection_error(const NameTable &table, const std::string &name, Lookup result,
                            const std::vector<std::string> &candidates) {
    if (result == Lookup::unknown) {
        std::string hint = did_you_mean(nearest_names(table, name, true));
        return "unknown variable " + quoted(name) +
               (hint.empty() ? " (no variable or block has that name; talvane vars lists them)" : hint);
    }
    bool blocks = false;
    for (const std::string &candidate : candidates) {
        size_t position = 0;
        std::vector<size_t> ignored;
        // A candidate that does not resolve to one variable is taken for a block, and the message
        // then says "name" instead of "variable". Once one is found, the || skips the remaining
        // searches.
        blocks = blocks || find_variable(table, candidate, &position, &ignored) != Lookup::found;
    }
    std::string message = std::string(blocks ? "ambiguous name " : "ambiguous variable ") + quoted(name) +
                          ": it ends " + std::to_string(candidates.size()) + " paths (";
    const size_t shown = 4;
    for (size_t k = 0; k < candidates.size() && k < shown; ++k) {
        if (k > 0) message += ", ";
        message += candidates[k];
    }
    if (candidates.size() > shown) message += ", ...";
    message += "); give more of the path";
    return message;
}

std::vector<std::string> nearest_names(const NameTable &table, const std::string &name, bool with_blocks) {
    // Each path is cut to as many components as the name has, so that like is compared with like:
    // a mistyped "MOTR.SPEED" is held against "MOTOR.SPEED" and not against the full path, whose
    // extra components would make it look far off.
    size_t count = components(name);
    std::vector<std::string> ends;
    for (const VarEntry &entry : table.entries) ends.push_back(last_components(entry.path, count));
    // Blocks are offered where a block is a valid answer, as in selection_error; lookup_error
    // leaves them out.
    if (with_blocks) {
        for (const std::string &b : blocks_of(table)) ends.push_back(last_components(b, count));
    }
    return nearest(name, ends);
}

// Tries the last component, then the last two and so on, until find_variable leads back to this
// entry. If no suffix does, the full path is returned. Position must be a valid index of the
// table. Each try searches the whole table; for all entries at once use short_names.
std::string short_name(const NameTable &table, size_t position) {
    const std::string &path = table.entries[position].path;
    size_t start = path.size();
    for (;;) {
        size_t dot = start == 0 ? std::string::npos : path.rfind('.', start - 1);
        std::string candidate = dot == std::string::npos ? path : path.substr(dot + 1);
        size_t found = 0;
        std::vector<size_t> matches;
        // Being found is not enough: with entries SPEED and M.SPEED, the name "SPEED" finds the
        // first by its full path, so the second needs "M.SPEED".
        if (find_variable(table, candidate, &found, &matches) == Lookup::found && found == position) {
            return candidate;
        }
        if (dot == std::string::npos) return path;
        start = dot;
    }
}

std::vector<std::string> short_names(const NameTable &table) {
    // find_variable's rule, for every candidate at once: a candidate names
    // the entry whose full path it is (the first such, ignoring case);
    // otherwise the one entry whose path ends with it at a component.
    std::unordered_map<std::string, size_t> full_path;   // upper-case path -> first entry
    std::unordered_map<std::string, size_t> suffixes;    // upper-case suffix -> entries ending so
    // The first pass counts, for every entry, each suffix that starts at a component: A.B.C adds
    // one to C, B.C and A.B.C. Keys are in upper case because find_variable ignores case.
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const std::string path = upper(table.entries[i].path);
        // emplace leaves an existing key alone, so the first of several equal paths stays, as in
        // find_variable.
        full_path.emplace(path, i);
        for (size_t start = path.size();;) {
            size_t dot = start == 0 ? std::string::npos : path.rfind('.', start - 1);
            ++suffixes[dot == std::string::npos ? path : path.substr(dot + 1)];
            if (dot == std::string::npos) break;
            start = dot;
        }
    }
    std::vector<std::string> names;
    names.reserve(table.entries.size());
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const std::string &path = table.entries[i].path;
        const std::string key = upper(path);
        // The full path is the answer if no candidate names the entry, as happens to the later of
        // two paths that differ only in case.
        std::string chosen = path;
        for (size_t start = path.size();;) {
            size_t dot = start == 0 ? std::string::npos : path.rfind('.', start - 1);
            // The offset is found in path but also used on key, which works because both have the
            // same length and their points in the same places.
            size_t from = dot == std::string::npos ? 0 : dot + 1;
            const std::string candidate = key.substr(from);
            auto exact = full_path.find(candidate);
            // A count of 1 must be this entry itself, since the first pass counted its own
            // suffixes too. A full path equal to the candidate is asked first and overrides the
            // count.
            bool names_it = exact != full_path.end() ? exact->second == i : suffixes[candidate] == 1;
            if (names_it) {
                // Cut from path and not from key, so the name keeps the case of the names file.
                chosen = path.substr(from);
                break;
            }
            if (dot == std::string::npos) break;
            start = dot;
        }
        names.push_back(chosen);
    }
    return names;
}

// Compares each entry with the library's table and reports the first mismatch. The index is
// checked against library_count before type_of is called with it.
bool check_names_against_library(const NameTable &table, uint32_t library_count, LibraryTypeOf type_of,
                                 std::string *error) {
    for (const VarEntry &entry : table.entries) {
        if (entry.index >= library_count) {
            *error = "index " + std::to_string(entry.index) + " (" + entry.path + ") is past the library's table of " +
                     std::to_string(library_count) + " variables";
            return false;
        }
        const uint32_t code = type_of(entry.index);
        if (code != entry.type_code) {
            *error = entry.path + " (index " + std::to_string(entry.index) + ") has type code " +
                     std::to_string(entry.type_code) + " (" + std::to_string(entry.size) +
                     " bytes), the library's entry type code " + std::to_string(code) + " (" +
                     std::to_string(type_size_of_code(code)) + " bytes)";
            return false;
        }
    }
    // Comes after the loop, so a wrong entry is reported by name before a difference in number.
    // With distinct indexes all below library_count, as parse_names ensures, equal counts also
    // mean that no index is left out.
    if (table.entries.size() != library_count) {
        *error = "it lists " + std::to_string(table.entries.size()) + " variables, the library's table has " +
                 std::to_string(library_count);
        return false;
    }
    return true;
}

// Compares the retain marks of the names file with the flags from the library's walk, one flag for
// each visited entry, paired by position. A file without the retain column has nothing to compare
// and passes.
bool check_retain_marks(const NameTable &table, const std::vector<uint8_t> &walked_flags, std::string *error) {
    if (!table.retain_known) return true;
    // The walk passes over the entries of code TYPE_CODE_SKIP and calls back
    // for every other one, in index order.
    std::vector<const VarEntry *> visited;
    for (const VarEntry &entry : table.entries) {
        if (entry.type_code != TYPE_CODE_SKIP) visited.push_back(&entry);
    }
    // Must come before the comparison, which uses one k for both lists; with unequal lengths the
    // pairs would be shifted or read past the end.
    if (visited.size() != walked_flags.size()) {
        *error = "the library's walk visits " + std::to_string(walked_flags.size()) +
                 " variables, the names file lists " + std::to_string(visited.size());
        return false;
    }
    size_t differing = 0;
    const VarEntry *first = nullptr;
    for (size_t k = 0; k < visited.size(); ++k) {
        const bool retained = (walked_flags[k] & RETAIN_FLAG) != 0;
        // The && lets differing rise only on a mismatch, and the old value 0 marks the first one.
        // So first is set whenever differing is not 0, which the message below depends on.
        if (retained != visited[k]->retained && differing++ == 0) first = visited[k];
    }
    if (differing == 0) return true;
    *error = first->path + " (index " + std::to_string(first->index) + ") is " +
             (first->retained ? "marked retained, the library does not retain it"
                              : "not marked retained, the library retains it");
    // The first is already named, so three differences read "and 2 more differ".
    if (differing > 1) *error += " (and " + std::to_string(differing - 1) + " more differ)";
    return false;
}

}  // namespace host
