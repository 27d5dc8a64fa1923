// The application's tables file (see emit.h): init functions, entry
// points with the compiled tick, the variable table, the trace buffer and
// the layout checks.
//
// The tick: every task's flag is set when the tick is a multiple of its
// period in ticks (its INTERVAL over the common tick), or, for a SINGLE
// task, on a rising edge of its SINGLE variable (both when it has both).
// The instances run by their task's PRIORITY (0 first), ties in the tasks'
// declaration order, then in the instances'; instances without a task run
// on every tick after the others. config_run__ orders the instances of the
// whole configuration so, across its resources (all run on the one cycle
// thread); a resource's own RES_run__ runs its instances alone.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "compiler/emit.h"
#include "compiler/layout.h"
#include "compiler/record_order.h"
#include "compiler/table.h"

namespace talvane::compiler {

namespace {

std::string integer_cpp(const Value &v, const Type *holder) {
    if (v.negative && v.magnitude != 0) {
        if (v.magnitude == uint64_t{1} << 63) return value_type_name(holder) + "{-9223372036854775807LL - 1}";
        return value_type_name(holder) + "{-" + std::to_string(v.magnitude) + (v.magnitude > INT32_MAX ? "LL" : "") + "}";
    }
    std::string suffix = holder->is_signed() ? (v.magnitude > INT32_MAX ? "LL" : "") : (v.magnitude > INT32_MAX ? "ULL" : "");
    return value_type_name(holder) + "{" + std::to_string(v.magnitude) + suffix + "}";
}

std::string real_cpp(double x, bool single) {
    char buf[64];
    if (single) {
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(static_cast<float>(x)));
    } else {
        std::snprintf(buf, sizeof buf, "%.17g", x);
    }
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s + (single ? "f" : "");
}

std::string time_cpp(int64_t ns) {
    int64_t seconds = ns / 1000000000;
    int64_t rest = ns - seconds * 1000000000;
    return "time_literal(" + std::to_string(seconds) + ", " + std::to_string(rest) + ")";
}

std::string string_cpp(const std::string &bytes) {
    std::string escaped;
    char buf[8];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        escaped += buf;
    }
    return "string_value(\"" + escaped + "\", " + std::to_string(bytes.size()) + ")";
}

// The retain argument an init passes for `v` when its own is `retain`.
std::string retain_argument(const Variable &v) { return v.non_retain ? "0" : v.retain ? "1" : "retain"; }

const Value *default_of(const Type *t) {
    for (const Type *x = t; x != nullptr; x = x->kind == TypeKind::Alias ? x->base : nullptr) {
        if (x->initial != nullptr) return x->initial;
    }
    return nullptr;
}

// The retain argument for a variable of a block whose own is `retain`.
std::string retained_text(const Variable &v, const std::string &retain) {
    return v.non_retain ? "0" : v.retain ? "1" : retain;
}

// Whether two constants are the same value (an initialiser's runs).
bool same_value(const Value &a, const Value &b) {
    if (a.type != b.type || a.kind != b.kind) return false;
    if (a.type == nullptr) return true;  // both the default
    switch (a.kind) {
        case Value::Kind::Integer: return a.negative == b.negative && a.magnitude == b.magnitude;
        case Value::Kind::Real: return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
        case Value::Kind::Time: return a.nanoseconds == b.nanoseconds;
        case Value::Kind::String: return a.bytes == b.bytes;
        case Value::Kind::Array:
        case Value::Kind::Struct: break;
    }
    if (a.elements.size() != b.elements.size()) return false;
    for (size_t i = 0; i < a.elements.size(); ++i) {
        if (!same_value(a.elements[i], b.elements[i])) return false;
    }
    return true;
}

struct Init {
    std::string &out;
    std::set<const Type *> &struct_inits;  // structures whose init helper is used
    int depth = 0;

    std::string indent() const { return std::string(4 * (depth + 1), ' '); }

    // Initialises the storage at `access` of type `t` with `value` (null:
    // the type's default), passing `retain` (C++ text).
    void storage(const std::string &access, const Type *t, const Value *value, const std::string &retain) {
        if (value != nullptr && value->type == nullptr) value = nullptr;  // "default" element
        if (value == nullptr) value = default_of(t);
        const Type *r = t->resolved();
        switch (r->kind) {
            case TypeKind::FunctionBlock:
                out += indent() + r->pou->cpp_name + "_init__(&" + access + ", " + retain + ");\n";
                // The instance's initial values, after the block's own.
                if (value != nullptr && value->kind == Value::Kind::Struct) {
                    for (size_t i = 0; i < r->pou->variables.size() && i < value->elements.size(); ++i) {
                        if (value->elements[i].type == nullptr) continue;
                        const Variable &bv = *r->pou->variables[i];
                        storage(access + "." + bv.cpp_name, bv.type, &value->elements[i], retained_text(bv, retain));
                    }
                }
                return;
            case TypeKind::Struct:
                struct_inits.insert(r);
                out += indent() + r->cpp_name + "_init__(" + access + ", " + retain + ");\n";
                if (value != nullptr && value->kind == Value::Kind::Struct) {
                    for (size_t i = 0; i < r->members.size() && i < value->elements.size(); ++i) {
                        if (value->elements[i].type == nullptr) continue;
                        storage(access + "." + r->members[i].cpp_name, r->members[i].type, &value->elements[i], retain);
                    }
                }
                return;
            case TypeKind::Array: {
                uint64_t count = element_count(r) / element_count(r->element);
                uint64_t inner = element_count(r->element);
                bool all_written = value != nullptr && value->elements.size() == count;
                if (!all_written) {
                    std::string i = "i" + std::to_string(depth) + "__";
                    out += indent() + "for (uint32_t " + i + " = 0; " + i + " < " + std::to_string(count) + "u; ++" + i +
                           ") {\n";
                    ++depth;
                    std::string element = r->element->is_array() ? access : access;
                    if (r->element->is_array()) {
                        // Nested arrays share one flat C array.
                        element_storage(access, i + " * " + std::to_string(inner) + "u", r->element, nullptr, retain);
                    } else {
                        storage(access + "[" + i + "]", r->element, nullptr, retain);
                    }
                    --depth;
                    out += indent() + "}\n";
                }
                if (value != nullptr) initialised_elements(access, "", r, *value, !all_written, retain);
                return;
            }
            case TypeKind::Reference:
                out += indent() + "init_var(" + access + ", talvane::st::ref_null(), " + retain + ");\n";
                return;
            case TypeKind::String:
                if (r->length > TypeTable::kDefaultStringLength) {
                    std::string text = value != nullptr ? value->bytes : std::string();
                    std::string literal = string_cpp(text);
                    literal = literal.substr(std::string("string_value(").size());
                    literal.pop_back();
                    out += indent() + "init_long_string(" + access + ", " + literal + ", " + retain + ");\n";
                    return;
                }
                break;
            default: break;
        }
        out += indent() + "init_var(" + access + ", " + value_cpp(value, t) + ", " + retain + ");\n";
    }

    // The element at flat index `offset` (C++ text) of the flat array at
    // `access`, of type `t` (itself maybe an array, spread over the same
    // flat array).
    void element_storage(const std::string &access, const std::string &offset, const Type *t, const Value *value,
                         const std::string &retain) {
        const Type *r = t->resolved();
        if (r->kind != TypeKind::Array) {
            storage(access + "[" + offset + "]", t, value, retain);
            return;
        }
        uint64_t count = element_count(r) / element_count(r->element);
        uint64_t inner = element_count(r->element);
        if (value != nullptr && value->type == nullptr) value = nullptr;
        std::string i = "i" + std::to_string(depth) + "__";
        out += indent() + "for (uint32_t " + i + " = 0; " + i + " < " + std::to_string(count) + "u; ++" + i + ") {\n";
        ++depth;
        element_storage(access, offset + " + " + i + " * " + std::to_string(inner) + "u", r->element, nullptr, retain);
        --depth;
        out += indent() + "}\n";
        if (value != nullptr) initialised_elements(access, offset, r, *value, true, retain);
    }

    // The flat index of element `k` (C++ text) of an array of `inner` flat
    // elements each, whose first element lies at `offset` ("": at 0).
    static std::string element_offset(const std::string &offset, const std::string &k, uint64_t inner) {
        std::string index = inner == 1 ? k : k + " * " + std::to_string(inner) + "u";
        return offset.empty() ? index : offset + " + " + index;
    }

    // A row of places an initialiser writes, numbered from 0: the elements
    // of an array, or one member of each element of an array of structures.
    struct Slots {
        const Type *type;  // each place's type
        // Initialises place number `index` (C++ text) with `value` (null:
        // the type's default).
        std::function<void(const std::string &index, const Value *value)> store;
        // The same for a constant number (the text reads better).
        std::function<void(size_t index, const Value *value)> store_at;
        // The cell at place `index`, for a plain type.
        std::function<std::string(const std::string &index)> cell;
        // What a place that `values` leaves unwritten holds (null: the
        // type's default).
        const Value *fill;
    };

    // The elements an array's initialiser writes (`value`, of array type `r`,
    // whose first flat element lies at `offset`); `defaults_written`: the
    // elements it leaves to their default already hold it.
    void initialised_elements(const std::string &access, const std::string &offset, const Type *r, const Value &value,
                              bool defaults_written, const std::string &retain) {
        const uint64_t inner = element_count(r->element);
        Slots slots;
        slots.type = r->element;
        slots.store = [this, access, offset, r, inner, retain](const std::string &index, const Value *v) {
            element_storage(access, element_offset(offset, index, inner), r->element, v, retain);
        };
        slots.store_at = [this, access, offset, r, inner, retain](size_t index, const Value *v) {
            const std::string at = std::to_string(index * inner) + (offset.empty() ? "" : "u");
            element_storage(access, element_offset(offset, at, 1), r->element, v, retain);
        };
        slots.cell = [access, offset](const std::string &index) {
            return access + "[" + element_offset(offset, index, 1) + "]";
        };
        slots.fill = default_of(r->element);
        written(slots, value.elements, 0, value.elements.size(), defaults_written, retain);
    }

    // Places `first` to `last` (excluded) of `slots` from `values` (an entry
    // whose type is null: unwritten, skipped when `skip_unwritten`, else
    // the type's default). A large initialiser must not become one statement
    // per place (a function of 100 000 statements takes the C++ compiler
    // minutes): a run of equal values is a loop, a stretch of different plain
    // values a constant table copied by a loop, and a stretch of structures
    // is initialised member by member, each member's values a row of their
    // own. Short stretches stay one statement per place, which reads best.
    void written(const Slots &slots, const std::vector<Value> &values, size_t first, size_t last, bool skip_unwritten,
                 const std::string &retain) {
        const bool plain = plain_element(slots.type);
        const bool structures = slots.type->resolved()->kind == TypeKind::Struct;
        size_t k = first;
        while (k < last) {
            const size_t run = run_end(values, k, last);
            const bool unwritten = values[k].type == nullptr;
            if (run - k >= kLoopRun) {
                if (!(unwritten && skip_unwritten)) {
                    std::string i = "i" + std::to_string(depth) + "__";
                    out += indent() + "for (uint32_t " + i + " = " + std::to_string(k) + "u; " + i + " < " +
                           std::to_string(run) + "u; ++" + i + ") {\n";
                    ++depth;
                    slots.store(i, unwritten ? nullptr : &values[k]);
                    --depth;
                    out += indent() + "}\n";
                }
                k = run;
                continue;
            }
            // A stretch up to the next long run.
            size_t end = run;
            while (end < last && run_end(values, end, last) - end < kLoopRun) end = run_end(values, end, last);
            if (end - k >= kTableStretch && plain) {
                table_loop(slots, values, k, end, retain);
            } else if (end - k >= kTableStretch && slots.type->resolved()->kind == TypeKind::String) {
                text_table_loop(slots, values, k, end, retain);
            } else if (end - k >= kTableStretch && structures) {
                structure_rows(slots, values, k, end, skip_unwritten, retain);
            } else {
                for (size_t e = k; e < end; ++e) {
                    if (values[e].type == nullptr && skip_unwritten) continue;
                    slots.store_at(e, &values[e]);
                }
            }
            k = end;
        }
    }

    // Runs of at least this many equal values are a loop; stretches of at
    // least this many different ones a table or rows of members.
    static constexpr size_t kLoopRun = 4;
    static constexpr size_t kTableStretch = 8;

    // A type whose values are constant C++ expressions of its value type (no
    // structure, block, array, reference or string).
    static bool plain_element(const Type *t) {
        switch (t->resolved()->kind) {
            case TypeKind::FunctionBlock:
            case TypeKind::Struct:
            case TypeKind::Array:
            case TypeKind::Reference:
            case TypeKind::String: return false;
            default: return true;
        }
    }

    // The end (at most `last`) of the run of values equal to value `k`.
    static size_t run_end(const std::vector<Value> &values, size_t k, size_t last) {
        size_t e = k + 1;
        while (e < last && same_value(values[e], values[k])) ++e;
        return e;
    }

    // Places `first` to `last` (excluded), of a plain type, from a constant
    // table of their values (an unwritten place gets what it holds: the
    // fill).
    void table_loop(const Slots &slots, const std::vector<Value> &values, size_t first, size_t last,
                    const std::string &retain) {
        const std::string type = value_type_name(cell_holder(slots.type->resolved()));
        out += indent() + "{\n";
        ++depth;
        out += indent() + "static const " + type + " values__[] = {";
        std::vector<std::string> items;
        for (size_t e = first; e < last; ++e) {
            items.push_back(value_cpp(values[e].type == nullptr ? slots.fill : &values[e], slots.type));
        }
        list_lines(items);
        std::string i = "i" + std::to_string(depth) + "__";
        out += indent() + "for (uint32_t " + i + " = 0; " + i + " < " + std::to_string(last - first) + "u; ++" + i +
               ") {\n";
        out += indent() + "    init_var(" + slots.cell(std::to_string(first) + "u + " + i) + ", values__[" + i + "], " +
               retain + ");\n";
        out += indent() + "}\n";
        --depth;
        out += indent() + "}\n";
    }

    // The items of a constant table's braces, in lines of about 100
    // characters, and the closing brace.
    void list_lines(const std::vector<std::string> &items) {
        const std::string start = "\n" + indent() + "    ";
        size_t line = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            if (k > 0) out += ",";
            if (k == 0 || line + items[k].size() > 100) {
                out += start;
                line = 0;
            } else {
                out += " ";
            }
            out += items[k];
            line += items[k].size() + 2;
        }
        out += "};\n";
    }

    // Places `first` to `last` (excluded), of a string type, from a constant
    // table of their characters and lengths.
    void text_table_loop(const Slots &slots, const std::vector<Value> &values, size_t first, size_t last,
                         const std::string &retain) {
        out += indent() + "{\n";
        ++depth;
        out += indent() + "static const struct { const char *text; size_t length; } texts__[] = {";
        std::vector<std::string> items;
        for (size_t e = first; e < last; ++e) {
            const Value *v = values[e].type == nullptr ? slots.fill : &values[e];
            std::string literal = string_cpp(v != nullptr ? v->bytes : std::string());  // string_value("...", n)
            literal = literal.substr(std::string("string_value(").size());
            literal.pop_back();
            items.push_back("{" + literal + "}");
        }
        list_lines(items);
        std::string i = "i" + std::to_string(depth) + "__";
        out += indent() + "for (uint32_t " + i + " = 0; " + i + " < " + std::to_string(last - first) + "u; ++" + i +
               ") {\n";
        const std::string cell = slots.cell(std::to_string(first) + "u + " + i);
        const std::string text = "texts__[" + i + "].text, texts__[" + i + "].length";
        if (slots.type->resolved()->length > TypeTable::kDefaultStringLength) {
            out += indent() + "    init_long_string(" + cell + ", " + text + ", " + retain + ");\n";
        } else {
            out += indent() + "    init_var(" + cell + ", string_value(" + text + "), " + retain + ");\n";
        }
        out += indent() + "}\n";
        --depth;
        out += indent() + "}\n";
    }

    // Places `first` to `last` (excluded), of a structure type: each place's
    // init (its members' declared values), unless `inited` says every one
    // holds them already, then each member's written values as a row.
    void structure_rows(const Slots &slots, const std::vector<Value> &values, size_t first, size_t last, bool inited,
                        const std::string &retain) {
        const Type *r = slots.type->resolved();
        if (!inited) {
            std::string i = "i" + std::to_string(depth) + "__";
            out += indent() + "for (uint32_t " + i + " = " + std::to_string(first) + "u; " + i + " < " +
                   std::to_string(last) + "u; ++" + i + ") {\n";
            ++depth;
            slots.store(i, nullptr);
            --depth;
            out += indent() + "}\n";
        }
        for (size_t m = 0; m < r->members.size(); ++m) {
            const Member &member = r->members[m];
            std::vector<Value> row(last);  // unwritten below `first` and where a value leaves the member
            bool any = false;
            for (size_t e = first; e < last; ++e) {
                const Value &v = values[e];
                if (v.type != nullptr && v.kind == Value::Kind::Struct && m < v.elements.size() &&
                    v.elements[m].type != nullptr) {
                    row[e] = v.elements[m];
                    any = true;
                }
            }
            if (!any) continue;
            Slots column;
            column.type = member.type;
            column.store = [&slots, &member, retain, this](const std::string &index, const Value *v) {
                storage(slots.cell(index) + "." + member.cpp_name, member.type, v, retain);
            };
            column.store_at = [&slots, &member, retain, this](size_t index, const Value *v) {
                storage(slots.cell(std::to_string(index)) + "." + member.cpp_name, member.type, v, retain);
            };
            column.cell = [&slots, &member](const std::string &index) { return slots.cell(index) + "." + member.cpp_name; };
            column.fill = member.initial != nullptr && member.initial->type != nullptr ? member.initial : default_of(member.type);
            written(column, row, first, last, true, retain);
        }
    }
};

std::string declaration_type(const Variable &v) {
    std::string type = cpp_storage_type(v.type);
    if (v.section == Section::InOut) return type + " *";
    if (v.type->is_array()) return type + "[" + std::to_string(element_count(v.type)) + "]";
    return type;
}

void layout_checks(const Model &model, std::string &out) {
    out += "// Every record, the library's own included, has the declared layout.\n";
    for (const Record &r : records_in_order(model)) {
        if (r.type != nullptr) {
            if (r.type->kind != TypeKind::Struct) {
                out += "static_assert(sizeof(" + r.type->cpp_name + ") == " + storage_size(r.type).cpp() + ", \"" +
                       r.type->name + "\");\n";
                continue;
            }
            StorageSize offset;
            for (const Member &m : r.type->members) {
                std::string type = cpp_storage_type(m.type);
                if (m.type->is_array()) type += "[" + std::to_string(element_count(m.type)) + "]";
                out += "static_assert(offsetof(" + r.type->cpp_name + ", " + m.cpp_name + ") == " + offset.cpp() +
                       " && std::is_same<decltype(" + r.type->cpp_name + "::" + m.cpp_name + "), " + type + ">::value, \"" +
                       r.type->name + "." + m.name + "\");\n";
                offset += storage_size(m.type);
            }
            out += "static_assert(sizeof(" + r.type->cpp_name + ") == " + offset.cpp() + ", \"" + r.type->name +
                   ": the declared members and no more\");\n";
            continue;
        }
        const Pou &p = *r.pou;
        StorageSize offset;
        bool any = false;
        for (const auto &v : p.variables) {
            if (!in_record(*v)) continue;
            any = true;
            out += "static_assert(offsetof(" + p.cpp_name + ", " + v->cpp_name + ") == " + offset.cpp() +
                   " && std::is_same<decltype(" + p.cpp_name + "::" + v->cpp_name + "), " + declaration_type(*v) +
                   ">::value, \"" + p.name + "." + v->name + "\");\n";
            offset += variable_size(*v);
        }
        if (!any) offset.bytes = 1;
        out += "static_assert(sizeof(" + p.cpp_name + ") == " + offset.cpp() + ", \"" + p.name +
               ": the declared variables and no more\");\n";
    }
}

void type_checks(const Model &model, std::string &out) {
    std::set<std::string> names;
    std::vector<const Type *> used;
    auto note = [&](const Type *t) {
        if (t == nullptr) return;
        const Type *r = t->resolved();
        while (r->kind == TypeKind::Array) r = r->element->resolved();
        if (!r->is_scalar()) return;
        const Type *h = cell_holder(r);
        if (h->kind != TypeKind::Elementary) return;
        if (names.insert(h->name).second) used.push_back(h);
    };
    for (const auto &p : model.pous) {
        for (const auto &v : p->variables) {
            if (in_record(*v)) note(v->type);
        }
    }
    for (const Variable *g : model.all_globals()) note(g->type);
    std::sort(used.begin(), used.end(), [](const Type *a, const Type *b) { return a->name < b->name; });
    out += "// The elementary types used, against the runtime's type vocabulary.\n";
    for (const Type *t : used) {
        std::string code = std::to_string(t->base_code), size = std::to_string(t->value_size);
        std::string cell = cell_type_name(t);
        out += "static_assert(talvane::type_size(" + code + ") == " + size + " && same_text(talvane::type_name(" + code +
               "), \"" + t->name + "\") &&\n";
        out += "              sizeof(" + cell + ") == " + std::to_string(t->value_size + 1) + " && sizeof(" + cell +
               "::value) == " + size + " &&\n";
        out += "              std::is_same<decltype(" + cell + "::value), " + value_type_name(t) + ">::value, \"type " +
               t->name + "\");\n";
    }
    out += "\n";
}

// Instances in the order a tick runs them: by their task's priority, then
// the tasks' declaration order, then their own; those without a task last.
template <typename List>
std::vector<const ProgramInstance *> run_order(const List &instances) {
    std::vector<const ProgramInstance *> out;
    for (const auto &i : instances) out.push_back(&*i);
    std::stable_sort(out.begin(), out.end(), [](const ProgramInstance *a, const ProgramInstance *b) {
        if ((a->task == nullptr) != (b->task == nullptr)) return b->task == nullptr;
        if (a->task == nullptr) return false;
        if (a->task->priority != b->task->priority) return a->task->priority < b->task->priority;
        return a->task->declaration_index < b->task->declaration_index;
    });
    return out;
}

// Sets the task flags of a resource for this tick (a period's multiple, a
// SINGLE's rising edge).
std::string task_flags(const Model &model, const Resource &r, bool &uses_tick) {
    std::string flags;
    for (const auto &t : r.tasks) {
        std::string condition;
        if (t->interval_ns > 0) {
            int64_t period = t->interval_ns / model.common_tick_ns;
            if (period == 1) {
                condition = "1";
            } else {
                condition = "tick % " + std::to_string(period) + "u == 0";
                uses_tick = true;
            }
        }
        if (t->single != nullptr) {
            std::string edge = "(" + t->single->cpp + ".value && !" + t->cpp_name + "_single__)";
            condition = condition.empty() ? edge : "(" + condition + ") || " + edge;
        }
        if (condition.empty()) condition = "0";
        flags += "    " + t->cpp_name + " = " +
                 (condition == "1" || condition == "0" ? condition : "(" + condition + ") ? 1 : 0") + ";\n";
        if (t->single != nullptr) flags += "    " + t->cpp_name + "_single__ = " + t->single->cpp + ".value;\n";
    }
    return flags;
}

// The body calls of instances in order, each under its task's flag.
std::string run_calls(const Model &model, const std::vector<const ProgramInstance *> &instances) {
    std::string out;
    for (const ProgramInstance *i : instances) {
        std::string call = i->program->cpp_name + "_body__(&" + i->cpp_name + ");";
        bool always = i->task == nullptr || (i->task->interval_ns > 0 && i->task->single == nullptr &&
                                             i->task->interval_ns == model.common_tick_ns);
        out += always ? "    " + call + "\n" : "    if (" + i->task->cpp_name + ") " + call + "\n";
    }
    return out;
}

// Table entries one layout check of the trace size covers at most.
constexpr size_t kTraceCheckChunk = 65536;

}  // namespace

const Value *declared_default(const Type *t) { return default_of(t); }

std::string value_cpp(const Value *value, const Type *t) {
    const Type *r = t->resolved();
    const Type *holder = cell_holder(r);
    if (value == nullptr || value->type == nullptr) {
        if (t->kind == TypeKind::Subrange) return value_type_name(holder) + "{" + std::to_string(t->low) + "}";
        if (r->kind == TypeKind::Enum) {
            int64_t v = r->enumerators.empty() ? 0 : r->enumerators[r->default_enumerator].value;
            Value d = Value::integer(v, r);
            return integer_cpp(d, holder);
        }
        switch (holder->value_class) {
            case TYPE_CLASS_BOOL: return "IEC_BOOL{0}";
            case TYPE_CLASS_TIME:
            case TYPE_CLASS_DATE: return "time_literal(0, 0)";
            case TYPE_CLASS_STRING: return "empty_string()";
            case TYPE_CLASS_REAL:
            case TYPE_CLASS_SIGNED:
            case TYPE_CLASS_UNSIGNED: return value_type_name(holder) + "{0}";
        }
        return value_type_name(holder) + "{}";
    }
    switch (value->kind) {
        case Value::Kind::Integer: return integer_cpp(*value, holder);
        case Value::Kind::Real: return value_type_name(holder) + "{" + real_cpp(value->real, holder->elementary == Elementary::REAL) + "}";
        case Value::Kind::Time: return time_cpp(value->nanoseconds);
        case Value::Kind::String: return string_cpp(value->bytes);
        default: return value_type_name(holder) + "{}";
    }
}

std::string emit_tables(const Model &model, const EmitOptions &options) {
    std::vector<TableEntry> table = variable_table(model);
    std::string out = "// Generated from " + options.sources_label + " by talvane-stc: do not edit.\n"
                      "// Init functions, configuration entry points, the variable table and the\n"
                      "// trace buffer, with compile-time checks of every record layout.\n"
                      "#include <cstddef>\n#include <cstring>\n#include <type_traits>\n\n"
                      "#include \"talvane/sdk.h\"\n#include \"" + options.header + "\"\n\n";
    out += "namespace {\n\n";
    out += "constexpr bool same_text(const char *a, const char *b) {\n"
           "    return *a == *b && (*a == '\\0' || same_text(a + 1, b + 1));\n}\n\n";
    type_checks(model, out);
    layout_checks(model, out);
    out += "\n[[maybe_unused]] IEC_STRING string_value(const char *text, size_t length) {\n"
           "    IEC_STRING s = empty_string();\n    memcpy(s.body, text, length);\n"
           "    s.len = static_cast<int8_t>(length);\n    return s;\n}\n\n";
    bool long_strings = false;
    for (const Record &r : records_in_order(model)) long_strings = long_strings || (r.type && r.type->kind == TypeKind::String);
    if (long_strings) out += "// A long string's init: its characters, a NUL after them, its length.\n"
           "template <typename Cell>\n"
           "[[maybe_unused]] void init_long_string(Cell &cell, const char *text, size_t length, IEC_BOOL retain) {\n"
           "    memset(cell.value.body, 0, sizeof cell.value.body);\n    memcpy(cell.value.body, text, length);\n"
           "    cell.value.len = static_cast<uint16_t>(length);\n"
           "    if (retain) cell.flags = static_cast<uint8_t>(cell.flags | RETAIN_FLAG);\n}\n\n";

    // Init functions: structures' helpers first (in the anonymous
    // namespace), then the POUs'.
    std::set<const Type *> struct_inits;
    std::string inits;
    for (const Record &r : records_in_order(model)) {
        if (r.pou == nullptr || r.pou->library) continue;
        const Pou &p = *r.pou;
        inits += "TALVANE_EXPORT void " + p.cpp_name + "_init__(" + p.cpp_name + " *data__, IEC_BOOL retain) {\n";
        Init init{inits, struct_inits};
        bool any = false;
        for (const Variable *v : p.init_order) {
            if (!in_record(*v)) continue;
            any = true;
            if (v->section == Section::InOut) {
                inits += "    data__->" + v->cpp_name + " = nullptr;\n";
                continue;
            }
            init.storage("data__->" + v->cpp_name, v->type, v->initial, retain_argument(*v));
        }
        if (!any) inits += "    (void)data__;\n    (void)retain;\n";
        inits += "}\n\n";
    }
    std::string globals_init;
    {
        Init init{globals_init, struct_inits};
        for (const auto &g : model.globals) init.storage(g->cpp_name, g->type, g->initial, g->retain ? "1" : "0");
        for (const auto &g : model.configuration.globals) init.storage(g->cpp_name, g->type, g->initial, g->retain ? "1" : "0");
    }
    // Structure helpers, each after the helpers it calls.
    std::string helpers;
    std::set<const Type *> written;
    std::function<void(const Type *)> helper = [&](const Type *s) {
        if (!written.insert(s).second) return;
        std::string body;
        std::set<const Type *> inner;
        Init init{body, inner};
        for (const Member &m : s->members) init.storage("cell." + m.cpp_name, m.type, m.initial, "retain");
        for (const Type *x : inner) helper(x);
        helpers += "[[maybe_unused]] void " + s->cpp_name + "_init__(" + s->cpp_name + " &cell, IEC_BOOL retain) {\n" + body +
                   "}\n\n";
    };
    for (const Type *s : std::set<const Type *>(struct_inits)) helper(s);
    // (The blocks' init functions they may call are declared in the header.)
    out += helpers;
    out += "}  // namespace\n\nextern \"C\" {\n\n";
    out += "// The cycle period in nanoseconds (the common tick of the tasks) and the\n// wrap of __tick (0: none).\n";
    out += "TALVANE_EXPORT uint64_t common_ticktime__ = " + std::to_string(model.common_tick_ns) + "ULL;\n";
    out += "TALVANE_EXPORT uint32_t greatest_tick_count__ = " + std::to_string(model.greatest_tick_count) + ";\n";
    for (const auto &r : model.configuration.resources) {
        for (const auto &i : r->instances) out += "TALVANE_EXPORT " + i->program->cpp_name + " " + i->cpp_name + ";\n";
    }
    for (const auto &r : model.configuration.resources) {
        for (const auto &t : r->tasks) out += "TALVANE_EXPORT uint8_t " + t->cpp_name + ";\n";
    }
    for (const Variable *g : model.all_globals()) out += cpp_declaration(*g) + ";\n";
    out += "\n" + inits;

    // Resources: init and run.
    std::string single_state;
    for (const auto &r : model.configuration.resources) {
        for (const auto &t : r->tasks) {
            if (t->single != nullptr) single_state += "uint8_t " + t->cpp_name + "_single__;  // SINGLE as the last tick saw it\n";
        }
    }
    if (!single_state.empty()) out += "}  // extern \"C\"\n\nnamespace {\n" + single_state + "}  // namespace\n\nextern \"C\" {\n\n";
    for (const auto &r : model.configuration.resources) {
        out += "TALVANE_EXPORT void " + r->cpp_name + "_init__(void) {\n";
        std::string body;
        Init init{body, struct_inits};
        for (const auto &g : r->globals) init.storage(g->cpp_name, g->type, g->initial, g->retain ? "1" : "0");
        out += body;
        for (const auto &t : r->tasks) {
            out += "    " + t->cpp_name + " = 0;\n";
            if (t->single != nullptr) out += "    " + t->cpp_name + "_single__ = " + t->single->cpp + ".value;\n";
        }
        for (const auto &i : r->instances) {
            out += "    " + i->program->cpp_name + "_init__(&" + i->cpp_name + ", " + (i->retain ? "1" : "0") + ");\n";
        }
        out += "}\n\n";
        bool uses_tick = false;
        std::string flags = task_flags(model, *r, uses_tick);
        out += "TALVANE_EXPORT void " + r->cpp_name + "_run__(uint32_t tick) {\n";
        if (!uses_tick) out += "    (void)tick;\n";
        out += flags + run_calls(model, run_order(r->instances)) + "}\n\n";
    }
    out += "TALVANE_EXPORT void config_init__(void) {";
    if (globals_init.empty() && model.configuration.resources.size() == 1) {
        out += " " + model.configuration.resources[0]->cpp_name + "_init__(); }\n\n";
    } else {
        out += "\n" + globals_init;
        for (const auto &r : model.configuration.resources) out += "    " + r->cpp_name + "_init__();\n";
        out += "}\n\n";
    }
    out += "TALVANE_EXPORT void config_run__(uint32_t tick) {";
    if (model.configuration.resources.size() == 1) {
        out += " " + model.configuration.resources[0]->cpp_name + "_run__(tick); }\n\n";
    } else {
        // Every resource's tasks, then every instance by priority across them.
        bool uses_tick = false;
        std::string flags;
        for (const auto &r : model.configuration.resources) flags += task_flags(model, *r, uses_tick);
        out += "\n";
        if (!uses_tick) out += "    (void)tick;\n";
        std::vector<const ProgramInstance *> all = model.all_instances();
        out += flags + run_calls(model, run_order(all)) + "}\n\n";
    }
    out += "}  // extern \"C\"\n\n";

    // The variable table.
    uint64_t capacity = 0;
    out += "// The variable table: every variable of the program instance in init\n// order, depth first. An entry's index is the host's name for it.\n";
    if (table.empty()) {
        out += "// (This application has none: one skipped entry keeps the array valid C++.)\n"
               "constexpr VarDescriptor dbgvardsc[] = {{nullptr, TYPE_CODE_SKIP}};\n"
               "constexpr uint32_t dbgvardsc_count = 0;\n";
    } else {
        out += "constexpr VarDescriptor dbgvardsc[] = {\n";
        for (size_t i = 0; i < table.size(); ++i) {
            out += "    {&" + table[i].access + ", " + std::to_string(table[i].type->base_code) + "},  // " + std::to_string(i) +
                   " " + table[i].path + "\n";
            capacity += table[i].type->value_size;
        }
        out += "};\nconstexpr uint32_t dbgvardsc_count = sizeof dbgvardsc / sizeof dbgvardsc[0];\n";
    }
    out += "constexpr uint32_t debug_buffer_capacity = " + std::to_string(capacity) + ";\n";
    out += "static_assert(dbgvardsc_count == " + std::to_string(table.size()) + ", \"the table has one entry per variable\");\n";
    if (table.size() <= kTraceCheckChunk) {
        out += "static_assert(talvane::table_trace_size(dbgvardsc, dbgvardsc_count) == debug_buffer_capacity,\n"
               "              \"the trace buffer holds every entry at its full size\");\n\n";
    } else {
        // A C++ compiler evaluates a constant loop only so far (GCC: 262144
        // iterations): a large table is checked in parts, whose sizes add up.
        uint64_t total = 0;
        for (size_t first = 0; first < table.size(); first += kTraceCheckChunk) {
            size_t count = std::min(kTraceCheckChunk, table.size() - first);
            uint64_t part = 0;
            for (size_t i = first; i < first + count; ++i) part += table[i].type->value_size;
            total += part;
            out += "static_assert(talvane::table_trace_size(dbgvardsc + " + std::to_string(first) + ", " +
                   std::to_string(count) + ") == " + std::to_string(part) + ", \"entries " + std::to_string(first) +
                   " on: their trace size\");\n";
        }
        out += "static_assert(debug_buffer_capacity == " + std::to_string(total) +
               ", \"the trace buffer holds every entry at its full size\");\n\n";
    }
    out += "extern \"C\" {\nTALVANE_EXPORT uint8_t debug_buffer[" +
           std::string(capacity == 0 ? "1" : "debug_buffer_capacity") + "];\n}\n";
    return out;
}

}  // namespace talvane::compiler
