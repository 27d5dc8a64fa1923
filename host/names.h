// The names file that ships with an application library: the variable
// table's index, path and type of every entry, which the library itself does
// not export. For lib<NAME>.so it is <NAME>.variables.csv in the same
// directory, a CSV file with the header
// index,path,iec_type,type_code,size,retain,location (retain 1 when the
// library retains the entry's variable, else 0; location the directly
// represented address the variable is declared at, %QX0.0, or empty), and
// for an application with enumerations one more column, labels: the values
// of an entry of enumeration type as NAME=VALUE pairs joined by ';'
// (IDLE=0;RUN=10), empty for the other entries. A field with a comma or a
// quote is quoted as CSV quotes it ("RES0.P.M[1,2]"). Files of older builds
// end at location, at retain (no locations) or at size (nothing retained
// either); they still load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/location.h"

namespace host {

// A value of an enumeration: its name and the bit pattern of its value at
// the entry's size (a negative value of a signed type in two's complement).
struct EnumLabel {
    std::string name;   // as the program declares it: RUN
    uint64_t pattern;   // little-endian bytes of the value, as get_le reads them
    int64_t value = 0;  // the value as declared, -1 (above INT64_MAX: the pattern's two's complement)
};
using EnumLabels = std::vector<EnumLabel>;

struct VarEntry {
    uint32_t index;        // the table index the debugger calls take
    std::string path;      // RES0.INSTANCE0.BELL0.OFF_TMR1.IN
    std::string iec_type;  // BOOL, TIME, SINT, STRING, ...
    uint32_t type_code;    // TYPE_CODE(kind, base); TYPE_CODE_SKIP = skip
    uint32_t size;         // the value's size in bytes
    bool retained = false; // saved to and restored from the retain file
    bool located = false;  // declared AT a location
    Location location;     // where, when located
    // The values of an enumeration, in declaration order; null for an entry
    // of another type. Entries of one enumeration type share one list.
    std::shared_ptr<const EnumLabels> labels;
};

struct NameTable {
    std::vector<VarEntry> entries;  // in ascending index order
    bool retain_known = false;      // the file has the retain column
    bool location_known = false;    // the file has the location column
    bool labels_known = false;      // the file has the labels column
};

// Size of a value of the given type code (0 for codes the debugger does
// not trace).
uint32_t type_size_of_code(uint32_t type_code);
// Whether the debugger can trace or force the entry (codes 0 to
// TYPE_CODE_LAST_VALID, and the long string codes of talvane/types.h).
bool traceable(const VarEntry &entry);

// The names file that belongs to a library file.
std::string names_file_for_library(const std::string &library_path);

// Parses the file's text. On failure `error` says which line and why.
bool parse_names(const std::string &text, NameTable *table, std::string *error);
bool load_names_file(const std::string &path, NameTable *table, std::string *error);

// Finds the entry a name means: its full path, or a suffix of whole path
// components (BELL_OUT, OFF_TMR1.Q), case-insensitive like IEC identifiers.
// An exact full path wins; otherwise the suffix must match one entry only.
enum class Lookup { found, unknown, ambiguous };
Lookup find_variable(const NameTable &table, const std::string &name, size_t *position,
                     std::vector<size_t> *candidates);
// The error line for a failed lookup.
std::string lookup_error(const NameTable &table, const std::string &name, Lookup result,
                         const std::vector<size_t> &candidates);

// What a --trace name or a vars filter means: one variable as find_variable
// finds it, or a block, the variables whose paths continue a path prefix
// that ends at a component (RES0.INSTANCE0.BELL0, or an unambiguous end of
// one: BELL0, OFF_TMR1). `positions` are the entries meant, in table order;
// `block` is the block's full path (empty for one variable). On failure
// `candidates` holds the paths the name could mean.
Lookup find_selection(const NameTable &table, const std::string &name, std::vector<size_t> *positions,
                      std::string *block, std::vector<std::string> *candidates);
// The error line for a failed find_selection.
std::string selection_error(const NameTable &table, const std::string &name, Lookup result,
                            const std::vector<std::string> &candidates);

// The variables and blocks whose names are nearest to a misspelt `name`, as
// the ends of their paths with as many components as `name`.
std::vector<std::string> nearest_names(const NameTable &table, const std::string &name, bool with_blocks);

// The shortest suffix of whole components that still names only this entry.
std::string short_name(const NameTable &table, size_t position);
// short_name of every entry, in table order, in time linear in the size of
// the table's paths (a --trace-all of a large table asks for all of them).
std::vector<std::string> short_names(const NameTable &table);

// Checks the table against the library's own description of its variable
// table: `library_count` entries, `type_of(index)` the type code of each.
// The names file must list exactly the library's entries, each with the
// library's type code (so with its size): values forced from a file of
// another build would be copied at the wrong size, and an index past the
// library's table would show as forced while nothing happens. On a mismatch
// `error` says where.
using LibraryTypeOf = uint32_t (*)(uint32_t index);
bool check_names_against_library(const NameTable &table, uint32_t library_count, LibraryTypeOf type_of,
                                 std::string *error);

// Checks the retain marks against the library's own: `walked_flags` are the
// flags that the library's walk (__for_each_variable_do with UnpackVar)
// reports for each entry it visits, after the application's init ran (only
// the init sets RETAIN_FLAG). The table must already match the library
// (check_names_against_library). A table without the retain column passes.
// On a mismatch `error` names the first entry that differs and how many do.
bool check_retain_marks(const NameTable &table, const std::vector<uint8_t> &walked_flags, std::string *error);

}  // namespace host
