// The names file parser on arbitrary text, then the lookups on whatever it
// accepts: a table it accepts is in ascending index order with sizes that
// match the type codes, and marks entries retained only when it has the
// retain column; the retain check passes the flags the marks describe and
// refuses them with one mark turned; a located entry's location fits its
// type and prints back as it parsed; every short name finds an entry with
// that path again, and the short names made all at once are those made one
// by one. Labels come with their column only, fit their entry and are
// named once each.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "host/names.h"
#include "host/text.h"
#include "talvane/types.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    NameTable table;
    std::string error;
    if (!parse_names(text, &table, &error)) {
        if (error.empty() || has_control(error)) abort();  // a refusal says why, printably
        return 0;
    }
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const VarEntry &e = table.entries[i];
        if (i > 0 && e.index <= table.entries[i - 1].index) abort();
        if (traceable(e) && e.size != type_size_of_code(e.type_code)) abort();
        if (e.retained && !table.retain_known) abort();
        if (e.located) {
            // A location comes only with its column, fits its type, and
            // prints as the one spelling that parses back to it.
            std::string misfit;
            Location again;
            if (!table.location_known || !location_fits(e.location, e.iec_type, e.size, &misfit)) abort();
            if (!parse_location(location_text(e.location), &again) || location_text(again) != location_text(e.location)) {
                abort();
            }
        }
        if (e.labels != nullptr) {
            // Labels come only with their column, on an integer entry, each
            // value at the entry's width, each name once.
            const uint64_t mask = e.size >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * e.size)) - 1;
            if (!table.labels_known || e.size == 0 || e.size > 8 || e.labels->empty()) abort();
            for (size_t a = 0; a < e.labels->size(); ++a) {
                const EnumLabel &l = (*e.labels)[a];
                if (l.name.empty() || (l.pattern & ~mask) != 0 || (static_cast<uint64_t>(l.value) & mask) != l.pattern) abort();
                for (size_t b = 0; b < a; ++b) {
                    if (equal_nocase((*e.labels)[b].name, l.name)) abort();
                }
            }
        }
    }
    std::vector<uint8_t> flags;  // what a library that agrees would report
    for (const VarEntry &e : table.entries) {
        if (e.type_code != TYPE_CODE_SKIP) flags.push_back(static_cast<uint8_t>(e.retained ? RETAIN_FLAG | DEBUG_FLAG : FORCE_FLAG));
    }
    if (!check_retain_marks(table, flags, &error)) abort();
    if (!flags.empty()) {
        flags[flags.size() / 2] ^= RETAIN_FLAG;
        error.clear();
        const bool passed = check_retain_marks(table, flags, &error);
        if (passed != !table.retain_known || (!passed && (error.empty() || has_control(error)))) abort();
    }
    if (table.entries.size() > 200) return 0;  // the lookups below are quadratic by design
    const std::vector<std::string> names = short_names(table);
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (names[i] != short_name(table, i)) abort();
        size_t position = 0;
        std::vector<size_t> candidates;
        if (find_variable(table, names[i], &position, &candidates) != Lookup::found) abort();
        if (!equal_nocase(table.entries[position].path, table.entries[i].path)) abort();
    }
    return 0;
}
