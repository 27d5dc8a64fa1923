// The location and Modbus address columns of `talvane vars`.
#include "host/modbus/vars_columns.h"

#include <algorithm>

#include "host/modbus/map.h"

namespace host {
namespace modbus {

// Builds the two padded columns of the variable listing. It maps the whole table, indexes the
// mapped variables by table entry, then collects one cell per shown entry under the header and
// pads to the widest cell. The values in shown index table.entries without a check, so they must
// be valid positions.
std::vector<std::string> located_columns(const NameTable &table, const std::vector<size_t> &shown) {
    std::vector<std::string> locations = {"location"}, addresses = {"modbus"};
    bool any = false;
    const Map map = build_map(table);
    std::vector<const MappedVariable *> mapped(table.entries.size(), nullptr);
    for (const MappedVariable &v : map.variables) mapped[v.entry] = &v;
    for (size_t i : shown) {
        const VarEntry &e = table.entries[i];
        any = any || e.located;
        locations.push_back(e.located ? location_text(e.location) : "");
        // A located entry that the map leaves out gets "-"; one neither mapped nor located stays
        // blank.
        addresses.push_back(mapped[i] != nullptr ? address_text(mapped[i]->address) : e.located ? "-" : "");
    }
    if (!any) return {};
    size_t location_width = 0, address_width = 0;
    for (const std::string &l : locations) location_width = std::max(location_width, l.size());
    for (const std::string &a : addresses) address_width = std::max(address_width, a.size());
    std::vector<std::string> columns;
    for (size_t k = 0; k < locations.size(); ++k) {
        columns.push_back(locations[k] + std::string(location_width - locations[k].size() + 2, ' ') + addresses[k] +
                          std::string(address_width - addresses[k].size() + 2, ' '));
    }
    return columns;
}

}  // namespace modbus
}  // namespace host
