// talvane vars: the variables of a library's table, with their types, their
// initial values, their retain marks and their locations.
#include <algorithm>
#include <cstdio>

#include "host/exports.h"
#include "host/initial_values.h"
#include "host/modbus/vars_columns.h"
#include "host/names.h"
#include "host/run.h"
#include "host/run_text.h"
#include "host/selection.h"
#include "host/text.h"
#include "host/view.h"
#include "platform/host_services.h"

namespace host {

int vars_command(const Options &options) {
    std::string library_path, error;
    if (!resolve_library(options.library, &library_path, &error)) return fail(kExitFailure, error);
    // The library first: a path that names no library is reported as such,
    // not as a missing names file.
    char reason[1024];
    PlatLibrary *library = plat_library_open(library_path.c_str(), reason, sizeof reason);
    if (library == nullptr) return fail(kExitFailure, "cannot load library " + library_path + ": " + reason);
    NameTable table;
    if (!load_names_file(names_file_for_library(library_path), &table, &error)) return fail(kExitFailure, error);

    std::vector<size_t> shown;
    if (options.vars_filter.empty()) {
        for (size_t i = 0; i < table.entries.size(); ++i) shown.push_back(i);
    } else {
        std::vector<std::string> candidates;
        std::string block;
        Lookup found = find_selection(table, options.vars_filter, &shown, &block, &candidates);
        if (found != Lookup::found) return fail(kExitUsage, selection_error(table, options.vars_filter, found, candidates));
    }

    std::vector<std::string> initial = initial_values(library, table);
    // The init that initial_values ran set RETAIN_FLAG where the library
    // retains: the names file's marks must say the same.
    std::vector<uint8_t> flags;
    if (walked_flags(library, &flags) && !check_retain_marks(table, flags, &error)) {
        fprintf(stderr, "talvane: warning: the retain marks of names file %s do not match library %s: %s\n",
                names_file_for_library(library_path).c_str(), library_path.c_str(), error.c_str());
    }
    // A table with retained variables gets a column for the mark, before the
    // path, which stays last; the listing of a table without is unchanged.
    const bool any_retained = std::any_of(table.entries.begin(), table.entries.end(),
                                          [](const VarEntry &e) { return e.retained; });
    const char *retain_header = any_retained ? "retain  " : "";
    size_t initial_width = 7;
    for (size_t i : shown) initial_width = std::max(initial_width, std::min<size_t>(display_width(initial[i]), 32));
    // A table with located variables gets their locations and Modbus
    // addresses (talvane run --modbus), before the path as well.
    const std::vector<std::string> places = modbus::located_columns(table, shown);
    printf("%5s  %-8s  %-*s  %s%s%s\n", "index", "type", static_cast<int>(initial_width), "initial", retain_header,
           places.empty() ? "" : places[0].c_str(), "path");
    for (size_t n = 0; n < shown.size(); ++n) {
        const VarEntry &entry = table.entries[shown[n]];
        std::string value = initial[shown[n]];
        if (display_width(value) < initial_width) value += std::string(initial_width - display_width(value), ' ');
        const char *mark = !any_retained ? "" : entry.retained ? "R       " : "        ";
        printf("%5u  %-8s  %s  %s%s%s\n", entry.index, entry.iec_type.c_str(), value.c_str(), mark,
               places.empty() ? "" : places[n + 1].c_str(), entry.path.c_str());
    }
    return 0;
}

}  // namespace host
