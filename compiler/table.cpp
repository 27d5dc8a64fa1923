// The variable table's walk over globals and program instances (see table.h).
#include "compiler/table.h"

#include "compiler/layout.h"

namespace talvane::compiler {

// Flattens the globals and program instances of a model into one list of cells. Walk recurses over
// the types: cells appends an entry for a single value, and passes arrays to elements and blocks
// to instance, which both lead back to cells. Path, C++ access and retain mark grow on the way
// down. For that mark, a variable's non_retain beats both its own retain and the inherited one.
bool retained(const Variable &v, bool inherited) { return (inherited || v.retain) && !v.non_retain; }

namespace {

struct Walk {
    std::vector<TableEntry> &out;
    // The outermost declared variable, copied into each entry. It must be null when a program
    // instance is entered, so that instance can fill it in.
    const Variable *variable = nullptr;

    void cells(const Type *t, const std::string &path, const std::string &access, bool retain,
               const std::string &location) {
        const Type *r = t->resolved();
        switch (r->kind) {
            case TypeKind::Elementary:
                out.push_back({path, access, cell_holder(r), retain, location, variable});
                return;
            case TypeKind::Enum:
                out.push_back({path, access, cell_holder(r), retain, location, variable});
                out.back().enumeration = r;
                return;
            case TypeKind::String:
                // A long string is its own type (its code carries its length).
                out.push_back({path, access, cell_holder(r), retain, location, variable});
                return;
            case TypeKind::FunctionBlock:
            case TypeKind::Program:
                instance(*r->pou, path, access, retain);
                return;
            case TypeKind::Array:
                elements(r, path, "", access, 0, retain);
                return;
            case TypeKind::Struct:
                // Members inherit the retain mark but no location: a location is recorded only
                // where the declared variable is itself a single cell.
                for (const Member &m : r->members) cells(m.type, path + "." + m.name, access + "." + m.cpp_name, retain, "");
                return;
            default:
                return;  // references hold no value of their own
        }
    }

    // The elements of array `a` (nested arrays expanded in place): `suffix`
    // is the path's index part so far, `base` the flat index of the first.
    void elements(const Type *a, const std::string &path, const std::string &suffix, const std::string &access,
                  uint64_t base, bool retain) {
        const Type *element = a->element;
        uint64_t inner = element_count(element);
        uint64_t total = element_count(a) / inner;
        std::vector<int64_t> index;
        for (const Dimension &d : a->dimensions) index.push_back(d.low);
        for (uint64_t k = 0; k < total; ++k) {
            std::string s = suffix + "[";
            for (size_t i = 0; i < index.size(); ++i) s += (i ? "," : "") + std::to_string(index[i]);
            s += "]";
            // The path shows declared indices, the access one flat index from zero. For A of type
            // ARRAY[0..1] OF ARRAY[1..3] OF INT, inner is 3, so A[1][2] has the access index 1 * 3
            // + 1 = 4.
            uint64_t flat = base + k * inner;
            if (element->is_array()) {
                elements(element->resolved(), path, s, access, flat, retain);
            } else {
                cells(element, path + s, access + "[" + std::to_string(flat) + "]", retain, "");
            }
            // Steps the indices like an odometer, last one first: one at its high bound returns to
            // low and carries to the left. [0..1,1..2] runs 0,1 then 0,2 then 1,1 then 1,2.
            for (size_t i = index.size(); i-- > 0;) {
                if (index[i] < a->dimensions[i].high) {
                    ++index[i];
                    break;
                }
                index[i] = a->dimensions[i].low;
            }
        }
    }

    void instance(const Pou &p, const std::string &path, const std::string &access, bool retain) {
        for (const Variable *v : p.init_order) {
            if (!in_record(*v) || v->section == Section::InOut) continue;
            const Variable *outer = variable;
            // Only the program's own variables are recorded; cells of blocks nested in them keep
            // the outer variable.
            if (outer == nullptr) variable = v;
            cells(v->type, path + "." + v->name, access + "." + v->cpp_name, retained(*v, retain),
                  v->has_location ? v->location.text : "");
            variable = outer;
        }
    }
};

}  // namespace

std::vector<TableEntry> variable_table(const Model &model) {
    std::vector<TableEntry> out;
    Walk walk{out};
    auto global = [&](const Variable &v, const std::string &prefix) {
        walk.variable = &v;
        walk.cells(v.type, prefix + v.name, v.cpp_name, retained(v, false), v.has_location ? v.location.text : "");
        // Without this reset, the cells of a program instance walked later would be attributed to
        // the last global.
        walk.variable = nullptr;
    };
    for (const auto &v : model.globals) global(*v, "");
    for (const auto &v : model.configuration.globals) global(*v, "");
    for (const auto &r : model.configuration.resources) {
        for (const auto &v : r->globals) global(*v, r->name + ".");
        for (const auto &i : r->instances) {
            walk.instance(*i->program, r->name + "." + i->name, i->cpp_name, i->retain);
        }
    }
    return out;
}

}  // namespace talvane::compiler
