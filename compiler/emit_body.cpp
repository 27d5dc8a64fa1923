// The C++ of a whole POU: a program's or block's body function (a block's
// with its EN/ENO prologue) or a FUNCTION's definition with its plain
// locals, and the prototypes of every function.
#include "compiler/emit_body_context.h"
#include "compiler/layout.h"

namespace talvane::compiler {

namespace {

// `IEC_INT A`, `IEC_INT &Q` (an output), `IEC_INT *IO` (an in-out). An
// array or a structure is its cells: an input is a pointer to the caller's
// storage that the function copies (null: not given, the initial value), an
// output the caller's temporary (a reference to a structure, an array's
// first element), an in-out a pointer to the caller's storage itself.
std::string parameter(const Variable &v) {
    if (!v.type->is_scalar()) {
        const std::string s = cpp_storage_type(v.type);
        if (v.section == Section::Input) return "const " + s + " *" + v.cpp_name + "__in";
        if (v.section == Section::Output && !v.type->is_array()) return s + " &" + v.cpp_name;
        return s + " *" + v.cpp_name;
    }
    const std::string t = cpp_value_type(v.type);
    if (v.section == Section::Output) return t + " &" + v.cpp_name;
    if (v.section == Section::InOut) return t + " *" + v.cpp_name;
    return t + " " + v.cpp_name;
}

std::string signature(const Pou &f) {
    std::string s = (f.result != nullptr ? cpp_result_type(f.result) : std::string("void")) + " " + f.cpp_name + "(";
    bool first = true;
    for (const Variable *p : typing::call_parameters(f)) {
        s += (first ? "" : ", ") + parameter(*p);
        first = false;
    }
    return s + ")";
}

std::string initial_value(const Variable &v) {
    if (v.initial != nullptr) return cpp_constant(*v.initial, v.type);
    if (v.type->is_string() && !is_long_string(v.type)) return "empty_string()";
    return cpp_value_type(v.type) + "{}";
}

// A function's array or structure at the start of a call: its own (a
// local, the result, an input's copy) or the caller's (an output's
// temporary, set to its initial value; an in-out, as it is).
void function_storage(BodyEmitter &e, const Variable &v) {
    const std::string s = cpp_storage_type(v.type);
    std::string own = v.type->is_array() ? s + " " + v.cpp_name + "[" + std::to_string(element_count(v.type)) + "]{};"
                                         : s + " " + v.cpp_name + "{};";
    if (v.implicit) own = cpp_result_type(v.type) + " " + v.cpp_name + "{};";
    switch (v.section) {
        case Section::InOut: e.line("(void)" + v.cpp_name + ";"); return;
        case Section::Output:
            if (v.implicit) {  // the result
                e.line(own);
                e.reset(v.cpp, v.type, nullptr);
            } else {
                e.reset(v.cpp, v.type, v.initial);
            }
            return;
        case Section::Input: {
            e.line(own);
            const std::string given = v.cpp_name + "__in";
            e.line("if (" + given + " != nullptr) {");
            ++e.indent_;
            e.copy(v.cpp, v.type->is_array() ? given : "(*" + given + ")", v.type);
            --e.indent_;
            e.line("} else {");
            ++e.indent_;
            e.reset(v.cpp, v.type, v.initial);
            --e.indent_;
            e.line("}");
            return;
        }
        default:
            e.line(own);
            e.reset(v.cpp, v.type, v.initial);
            e.line("(void)" + v.cpp_name + ";");
            return;
    }
}

// The places of the body that can fail at run time, each logging once per
// start (static, constant-initialised: no cost at the call).
std::string sites(const BodyEmitter &e) {
    std::string out;
    for (const std::string &s : e.own_sites_) out += "    " + s + "\n";
    return out;
}

}  // namespace

std::string emit_function_prototypes(const Model &model) {
    std::string out;
    for (const auto &p : model.pous) {
        // Native functions too: their C++ (written by the user, with this
        // signature) is called like a generated one.
        if (p->kind == PouKind::Function && !p->library) out += signature(*p) + ";\n";
    }
    return out;
}

std::string emit_pou_body(const Model &model, const SourceManager &sources, const Pou &pou) {
    if (pou.library || pou.native || pou.syntax == nullptr) return "";
    BodyEmitter e(model, sources, pou);
    if (pou.kind == PouKind::Function) {
        // Every call starts from the declared initial values: a function
        // keeps nothing between calls.
        for (const auto &v : pou.variables) {
            if (!v->type->is_scalar()) {
                function_storage(e, *v);
            } else if (v->section == Section::Var || v->section == Section::Temp) {
                e.line(cpp_value_type(v->type) + " " + v->cpp_name + " = " + initial_value(*v) + ";");
                e.line("(void)" + v->cpp_name + ";");
            } else if (v->section == Section::Output && v->implicit) {
                e.line(cpp_value_type(v->type) + " " + v->cpp_name + " = " + initial_value(*v) + ";");
            } else if (v->section == Section::Output) {
                e.line(v->cpp_name + " = " + initial_value(*v) + ";");
            } else if (v->section == Section::Input || v->section == Section::InOut) {
                e.line("(void)" + v->cpp_name + ";");
            }
        }
        e.list(pou.syntax->body);
        if (pou.result != nullptr) e.line("return result__;");
        // A call that takes references to its own variables opens a frame
        // first, so that they are refused once the call is over.
        const std::string frame = e.out_.find(std::string(kCallFrame) + ".own(") != std::string::npos
                                      ? "    talvane::st::CallFrame " + std::string(kCallFrame) + ";\n"
                                      : "";
        return signature(pou) + " {\n" + sites(e) + frame + e.out_ + "}\n";
    }
    e.line("(void)data__;");
    if (pou.kind == PouKind::FunctionBlock) {
        // EN FALSE: ENO FALSE and nothing else happens.
        e.line("if (!data__->EN.value) {");
        e.line("    SET_VAR(data__->ENO, 0);");
        e.line("    return;");
        e.line("}");
        e.line("SET_VAR(data__->ENO, 1);");
    }
    // VAR_TEMP starts from its initial value at every execution (it lives in
    // the record, so the debugger can watch it, but keeps nothing from the
    // previous execution); a forced temporary keeps the debugger's value.
    for (const auto &v : pou.variables) {
        if (v->section != Section::Temp) continue;
        if (v->type->is_scalar()) {
            e.line("SET_VAR(data__->" + v->cpp_name + ", " + initial_value(*v) + ");");
        } else {
            e.reset("data__->" + v->cpp_name, v->type, v->initial);
        }
    }
    e.list(pou.syntax->body);
    return "TALVANE_EXPORT void " + pou.cpp_name + "_body__(" + pou.cpp_name + " *data__) {\n" + sites(e) + e.out_ +
           "}\n";
}

}  // namespace talvane::compiler
