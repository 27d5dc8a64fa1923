// The names file: one line per variable table entry,
//   index,path,iec_type,type_code,size,retain,location[,labels]
// in table order (see table.h). A field holding a comma or a quote is
// quoted as CSV quotes it (paths such as M[1,2]). A STRING[n] longer than
// the default is a row of type STRING with its long string code and size
// (talvane/types.h), n + 3. `labels` lists the values of an entry of
// enumeration type as NAME=VALUE pairs joined by ';' (IDLE=0;RUN=10),
// empty for the other entries.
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

std::string labels_of(const Type *enumeration) {
    std::string out;
    for (const Enumerator &e : enumeration->enumerators) {
        if (!out.empty()) out += ';';
        out += e.name + "=" + std::to_string(e.value);
    }
    return out;
}

}  // namespace

std::string emit_names(const Model &model) {
    std::vector<TableEntry> table = variable_table(model);
    // The labels column only for an application that has an entry of
    // enumeration type: the files of every other application stay as they
    // were, readable by readers that predate the column.
    bool labelled = false;
    for (const TableEntry &e : table) labelled = labelled || e.enumeration != nullptr;
    std::string out = labelled ? "index,path,iec_type,type_code,size,retain,location,labels\n"
                               : "index,path,iec_type,type_code,size,retain,location\n";
    // Entries of one enumeration type share its text (an array of them has
    // as many entries as elements).
    const Type *last = nullptr;
    std::string last_labels;
    for (size_t i = 0; i < table.size(); ++i) {
        const TableEntry &e = table[i];
        // A long string is a STRING by name: its code and size carry its
        // length, and readers that know only the elementary names keep
        // reading the file.
        const std::string iec_type = e.type->kind == TypeKind::String ? "STRING" : e.type->name;
        out += std::to_string(i) + "," + csv_field(e.path) + "," + iec_type + "," + std::to_string(e.type->base_code) +
               "," + std::to_string(e.type->value_size) + "," + (e.retained ? "1" : "0") + "," + csv_field(e.location);
        if (labelled) {
            out += ",";
            if (e.enumeration != nullptr) {
                if (e.enumeration != last) {
                    last = e.enumeration;
                    last_labels = labels_of(last);
                }
                out += last_labels;
            }
        }
        out += "\n";
    }
    return out;
}

}  // namespace talvane::compiler
