// The names file: one line per variable table entry,
//   index,path,iec_type,type_code,size,retain,location
// in table order (see table.h). A field holding a comma or a quote is
// quoted as CSV quotes it (paths such as M[1,2]). A STRING[n] longer than
// the default is a row of type STRING with its long string code and size
// (talvane/types.h), n + 3.
#include "compiler/emit.h"
#include "compiler/table.h"

namespace talvane::compiler {

namespace {

std::string csv_field(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string emit_names(const Model &model) {
    std::string out = "index,path,iec_type,type_code,size,retain,location\n";
    std::vector<TableEntry> table = variable_table(model);
    for (size_t i = 0; i < table.size(); ++i) {
        const TableEntry &e = table[i];
        // A long string is a STRING by name: its code and size carry its
        // length, and readers that know only the elementary names keep
        // reading the file.
        const std::string iec_type = e.type->kind == TypeKind::String ? "STRING" : e.type->name;
        out += std::to_string(i) + "," + csv_field(e.path) + "," + iec_type + "," + std::to_string(e.type->base_code) +
               "," + std::to_string(e.type->value_size) + "," + (e.retained ? "1" : "0") + "," + csv_field(e.location) + "\n";
    }
    return out;
}

}  // namespace talvane::compiler
