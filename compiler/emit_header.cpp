// The application's header: records, prototypes and exported data (see
// emit.h). Valid C and C++: hosts written in C include it too.
#include <cctype>

#include "compiler/emit.h"
#include "compiler/layout.h"
#include "compiler/record_order.h"

namespace talvane::compiler {

namespace {

std::string guard_of(const std::string &header) {
    std::string out = "TALVANE_GENERATED_";
    for (char c : header) out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
    return out;
}

void type_record(const Type &t, std::string &out) {
    switch (t.kind) {
        case TypeKind::Struct:
            out += "typedef struct " + t.cpp_name + " {\n";
            for (const Member &m : t.members) {
                std::string type = cpp_storage_type(m.type);
                std::string name = m.cpp_name;
                if (m.type->is_array()) name += "[" + std::to_string(element_count(m.type)) + "]";
                out += "    " + type + " " + name + ";\n";
            }
            out += "} " + t.cpp_name + ";\n\n";
            return;
        case TypeKind::String:
            // A string longer than the default: its value (its length, its
            // characters and a NUL after them, so that byte references
            // walking it find the end), then the flags byte.
            out += "typedef struct " + long_string_value_name(&t) + " {\n    uint16_t len;\n    char body[" +
                   std::to_string(t.length + 1) + "];\n} " + long_string_value_name(&t) + ";\n";
            out += "typedef struct " + t.cpp_name + " {\n    " + long_string_value_name(&t) +
                   " value;\n    uint8_t flags;\n} " + t.cpp_name + ";\n\n";
            return;
        case TypeKind::Reference:
            // Every reference is a TalvaneRefCell (talvane/reference.h): its
            // target type is the compiler's business only.
            return;
        default: return;
    }
}

}  // namespace

std::string emit_header(const Model &model, const EmitOptions &options) {
    std::string guard = guard_of(options.header);
    std::string out = "/* Generated from " + options.sources_label + " by talvane-stc: do not edit.\n"
                      " * The application's instance records (packed, like every record), its\n"
                      " * entry points and its exported data. Valid C and C++. */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n#include \"talvane/talvane.h\"\n\nTALVANE_EXTERN_C_BEGIN\n\n";
    out += "#pragma pack(push, 1)\n";
    std::vector<Record> records = records_in_order(model);
    for (const Record &r : records) {
        if (r.type != nullptr) {
            if (!r.type->library) type_record(*r.type, out);
            continue;
        }
        if (r.pou->library) continue;
        out += "typedef struct " + r.pou->cpp_name + " {\n";
        for (const auto &v : r.pou->variables) {
            if (in_record(*v)) out += "    " + cpp_declaration(*v) + ";\n";
        }
        // C has no empty struct: a record without variables holds one
        // unused byte (its layout check says so).
        bool empty = true;
        for (const auto &v : r.pou->variables) empty = empty && !in_record(*v);
        if (empty) out += "    uint8_t unused__;\n";
        out += "} " + r.pou->cpp_name + ";\n\n";
    }
    out += "#pragma pack(pop)\n\n";
    for (const Record &r : records) {
        if (r.pou == nullptr || r.pou->library) continue;
        const std::string &n = r.pou->cpp_name;
        out += "void " + n + "_init__(" + n + " *data__, uint8_t retain);\n";
        out += "void " + n + "_body__(" + n + " *data__);\n";
    }
    out += "void config_init__(void);\nvoid config_run__(uint32_t tick);\n";
    for (const auto &res : model.configuration.resources) {
        out += "void " + res->cpp_name + "_init__(void);\nvoid " + res->cpp_name + "_run__(uint32_t tick);\n";
    }
    out += "\n";
    for (const auto &res : model.configuration.resources) {
        for (const auto &i : res->instances) out += "extern " + i->program->cpp_name + " " + i->cpp_name + ";\n";
    }
    for (const auto &res : model.configuration.resources) {
        for (const auto &t : res->tasks) out += "extern uint8_t " + t->cpp_name + ";\n";
    }
    for (const Variable *g : model.all_globals()) out += "extern " + cpp_declaration(*g) + ";\n";
    out += "\nTALVANE_EXTERN_C_END\n\n#endif\n";
    return out;
}

}  // namespace talvane::compiler
