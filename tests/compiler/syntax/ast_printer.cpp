// The syntax tree as S-expressions (see ast_printer.h).
#include "syntax/ast_printer.h"

#include <cstdio>

namespace talvane::compiler::test {

namespace {

using namespace ast;

// Keeps the output printable ASCII on one line: quotes and backslashes get a backslash, and other
// bytes outside 0x20 to 0x7E become two hex digits, so a line feed prints as \x0A.
std::string quoted(const std::string &bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as a sign-extended
        // value; the unsigned copy keeps it at two digits.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Every literal is labelled with its kind, so an integer 1 and a real 1 stay distinct in expected
// text. An explicit type name follows the label: a negative INT literal of magnitude 5 prints as
// int:INT#-5.
std::string literal(const Literal &l) {
    // Durations and dates drop the type name because their own label already tells the kind; enum
    // values build their name separately below.
    const std::string prefix = l.type_name.empty() || l.lit == LiteralKind::duration || l.lit == LiteralKind::date ||
                                       l.lit == LiteralKind::time_of_day || l.lit == LiteralKind::date_and_time
                                   ? ""
                                   : l.type_name.key + "#";
    switch (l.lit) {
    case LiteralKind::integer: return "int:" + prefix + (l.negative ? "-" : "") + std::to_string(l.magnitude);
    case LiteralKind::real: {
        char buf[40];
        // Seventeen significant digits tell any two doubles apart, at the price of spelling 0.1 as
        // 0.10000000000000001. The longest such text fits easily in the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", l.real);
        return "real:" + prefix + buf;
    }
    case LiteralKind::boolean: return "bool:" + prefix + (l.boolean ? "TRUE" : "FALSE");
    case LiteralKind::string: return "str:" + prefix + quoted(l.bytes);
    case LiteralKind::wstring: {
        std::string s = "wstr:" + prefix;
        // Each 16-bit unit prints as four hex digits and a space, so "AB" gives 0041 0042 with a
        // trailing space that expected strings must include. A character outside the basic plane
        // shows as two units.
        for (char16_t c : l.wide) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(c));
            s += hex;
        }
        return s;
    }
    case LiteralKind::duration: return std::string(l.is_long ? "ltime:" : "time:") + std::to_string(l.nanoseconds) + "ns";
    // Dividing by 1000000000 gives seconds and by 86400 gives days, so 172800000000000 prints as
    // 2d.
    case LiteralKind::date: return "date:" + std::to_string(l.nanoseconds / 1000000000 / 86400) + "d";
    case LiteralKind::time_of_day: return "tod:" + std::to_string(l.nanoseconds) + "ns";
    case LiteralKind::date_and_time: return "dt:" + std::to_string(l.nanoseconds) + "ns";
    case LiteralKind::enum_value: return "enum:" + l.type_name.key + "#" + l.enum_value.key;
    case LiteralKind::null: return "NULL";
    }
    // Reached only by a value outside the cases. With no default label, a compiler that warns
    // about unhandled enumerators can point here when a kind is added.
    return "?";
}

const char *binary_op(BinaryOp op) {
    switch (op) {
    case BinaryOp::or_: return "OR";
    case BinaryOp::xor_: return "XOR";
    case BinaryOp::and_: return "AND";
    case BinaryOp::eq: return "=";
    case BinaryOp::ne: return "<>";
    case BinaryOp::lt: return "<";
    case BinaryOp::gt: return ">";
    case BinaryOp::le: return "<=";
    case BinaryOp::ge: return ">=";
    case BinaryOp::add: return "+";
    case BinaryOp::sub: return "-";
    case BinaryOp::mul: return "*";
    case BinaryOp::div: return "/";
    case BinaryOp::mod: return "MOD";
    case BinaryOp::power: return "**";
    }
    return "?";
}

// Each argument brings its own leading space, so an empty list adds nothing and callers append the
// result directly after a name. Positional arguments print bare, named ones in parentheses, as in
// (IN := int:1) or (NOT Q => x).
std::string args(const std::vector<Arg> &list) {
    std::string s;
    for (const Arg &a : list) {
        s += ' ';
        if (a.name.empty()) {
            // A positional argument must have a value, as it is dereferenced unchecked; only a
            // named one may lack it, and then prints as (Q =>).
            s += print_expr(*a.value);
            continue;
        }
        s += std::string("(") + (a.negated ? "NOT " : "") + a.name.name + (a.output ? " =>" : " :=");
        if (a.value) s += " " + print_expr(*a.value);
        s += ")";
    }
    return s;
}

// Puts a space before each statement, so an empty body yields an empty string and the caller's
// closing parenthesis follows at once.
std::string body(const StmtList &list) {
    std::string s;
    for (const StmtPtr &st : list) s += " " + print_stmt(*st);
    return s;
}

// Calls itself for nested arrays and structures; only the leaves go through print_expr.
std::string initializer(const Initializer &init) {
    switch (init.kind) {
    case Initializer::Kind::expr: return print_expr(*init.expr);
    case Initializer::Kind::array: {
        std::string s = "[";
        for (size_t i = 0; i < init.items.size(); ++i) {
            if (i) s += ", ";
            const ArrayInitItem &item = init.items[i];
            // A repeat count prints before its value, as in int:3(int:0), and may stand with no
            // value, giving int:3(). Without a count the value must be present.
            if (item.count) s += print_expr(*item.count) + "(" + (item.value ? initializer(*item.value) : "") + ")";
            else s += initializer(*item.value);
        }
        return s + "]";
    }
    case Initializer::Kind::structure: {
        std::string s = "(";
        for (size_t i = 0; i < init.members.size(); ++i) {
            if (i) s += ", ";
            s += init.members[i].member.name + " := " + initializer(*init.members[i].value);
        }
        return s + ")";
    }
    }
    return "?";
}

// A declaration stays one group even with several names: a and b of type INT with an initial value
// print as (a,b : INT := int:1). The type pointer must be set; location, edges and initial value
// appear only when present.
std::string var_decl(const VarDecl &d) {
    std::string s = "(";
    for (size_t i = 0; i < d.names.size(); ++i) s += (i ? "," : "") + d.names[i].name;
    if (d.has_location) s += " AT " + d.location.text;
    s += " : " + print_type(*d.type);
    if (d.r_edge) s += " R_EDGE";
    if (d.f_edge) s += " F_EDGE";
    if (d.init) s += " := " + initializer(*d.init);
    return s + ")";
}

const char *section_name(SectionKind k) {
    switch (k) {
    case SectionKind::var: return "VAR";
    case SectionKind::input: return "VAR_INPUT";
    case SectionKind::output: return "VAR_OUTPUT";
    case SectionKind::in_out: return "VAR_IN_OUT";
    case SectionKind::temp: return "VAR_TEMP";
    case SectionKind::global: return "VAR_GLOBAL";
    case SectionKind::external: return "VAR_EXTERNAL";
    case SectionKind::access: return "VAR_ACCESS";
    case SectionKind::config: return "VAR_CONFIG";
    }
    return "?";
}

// Qualifiers come out in this fixed order, so the output does not depend on how they were ordered
// in the source.
std::string section(const VarSection &s) {
    std::string out = std::string("(") + section_name(s.kind);
    if (s.constant) out += " CONSTANT";
    if (s.retain) out += " RETAIN";
    if (s.non_retain) out += " NON_RETAIN";
    if (s.persistent) out += " PERSISTENT";
    for (const VarDecl &d : s.decls) out += " " + var_decl(d);
    return out + ")";
}

std::string pou(const Pou &p) {
    const char *kind = p.kind == PouKind::program ? "PROGRAM" : p.kind == PouKind::function ? "FUNCTION" : "FUNCTION_BLOCK";
    std::string s = std::string("(") + kind + " " + p.name.name;
    if (p.result) s += " : " + print_type(*p.result);
    for (const VarSection &sec : p.sections) s += " " + section(sec);
    // Tests the presence flag rather than the list, so an INIT_ORDER with no names still shows as
    // (INIT_ORDER).
    if (p.init_order.present) {
        s += " (INIT_ORDER";
        for (const Ident &i : p.init_order.names) s += " " + i.name;
        s += ")";
    }
    // Marks a unit that has no body at all; one whose body merely holds no statements prints
    // without the word.
    if (!p.has_body()) s += " native";
    return s + body(p.body) + ")";
}

// Nests the output as the tree does: globals first, then each resource with its own globals, tasks
// and program instances.
std::string configuration(const Configuration &c) {
    std::string s = "(CONFIGURATION " + c.name.name;
    for (const VarSection &g : c.globals) s += " " + section(g);
    for (const Resource &r : c.resources) {
        // An implicit resource gets a fixed placeholder, so it cannot be mistaken for one that was
        // named in the source.
        s += " (RESOURCE " + (r.implicit ? std::string("<implicit>") : r.name.name);
        if (!r.on.empty()) s += " ON " + r.on.name;
        for (const VarSection &g : r.globals) s += " " + section(g);
        for (const Task &t : r.tasks) {
            s += " (TASK " + t.name.name;
            if (t.interval) s += " INTERVAL=" + print_expr(*t.interval);
            if (t.priority) s += " PRIORITY=" + print_expr(*t.priority);
            if (t.single) s += " SINGLE=" + print_expr(*t.single);
            s += ")";
        }
        for (const ProgramInstance &p : r.programs) {
            // The std::string wrapper is needed because a literal plus the const char pointer from
            // the conditional would not compile. If both flags were set, RETAIN would win.
            s += " (PROGRAM " + std::string(p.retain ? "RETAIN " : p.non_retain ? "NON_RETAIN " : "") + p.name.name;
            if (!p.task.empty()) s += " WITH " + p.task.name;
            s += " : " + p.type.name + args(p.args) + ")";
        }
        s += ")";
    }
    return s + ")";
}

}  // namespace

// The helpers above call this function and print_expr before their definitions, relying on the
// header's declarations. The recursion is mutual: a structure prints its members through var_decl,
// which comes back here for each member's type.
std::string print_type(const TypeSpec &t) {
    switch (t.kind) {
    case TypeSpec::Kind::named: return t.name.name;
    case TypeSpec::Kind::string: return std::string(t.wide ? "WSTRING" : "STRING") + (t.length ? "[" + print_expr(*t.length) + "]" : "");
    case TypeSpec::Kind::array: {
        std::string s = "ARRAY[";
        for (size_t i = 0; i < t.dims.size(); ++i) {
            if (i) s += ", ";
            // A dimension without a low bound prints as *. When low is set, high is dereferenced
            // unchecked, so the two must be set together.
            s += t.dims[i].low ? print_expr(*t.dims[i].low) + ".." + print_expr(*t.dims[i].high) : "*";
        }
        return s + "] OF " + print_type(*t.element);
    }
    case TypeSpec::Kind::structure: {
        std::string s = "STRUCT";
        for (const VarDecl &d : t.members) s += " " + var_decl(d);
        return s + " END_STRUCT";
    }
    case TypeSpec::Kind::enumeration: {
        // A name, when there is one, precedes the list, as in INT (a, b := int:5); without it the
        // list starts directly with the parenthesis.
        std::string s = t.name.empty() ? "(" : t.name.name + " (";
        for (size_t i = 0; i < t.values.size(); ++i) {
            if (i) s += ", ";
            s += t.values[i].name.name;
            if (t.values[i].value) s += " := " + print_expr(*t.values[i].value);
        }
        return s + ")";
    }
    case TypeSpec::Kind::subrange: return t.name.name + "(" + print_expr(*t.range.low) + ".." + print_expr(*t.range.high) + ")";
    case TypeSpec::Kind::ref_to: return std::string(t.pointer ? "POINTER TO " : "REF_TO ") + print_type(*t.element);
    }
    return "?";
}

// Writes the operator first and puts each operation in parentheses, so the grouping the parser
// chose is visible: a + b * c prints as (+ a (* b c)). Names and direct addresses stay bare.
std::string print_expr(const Expr &e) {
    switch (e.kind) {
    case ExprKind::literal: return literal(e.as<Literal>());
    case ExprKind::name: return e.as<Name>().ident.name;
    case ExprKind::member: return "(. " + print_expr(*e.as<Member>().base) + " " + e.as<Member>().member.name + ")";
    // The separate .bit tag keeps access to bit 3 of w, (.bit w 3), distinct from a structure
    // member, (. w X).
    case ExprKind::bit: return "(.bit " + print_expr(*e.as<BitAccess>().base) + " " + std::to_string(e.as<BitAccess>().bit) + ")";
    case ExprKind::index: {
        std::string s = "([] " + print_expr(*e.as<Index>().base);
        // All indices of one node share one group, so a two-dimensional access gives ([] a int:1
        // int:2), while an index applied to an indexed element gives ([] ([] a int:1) int:2).
        for (const ExprPtr &i : e.as<Index>().indices) s += " " + print_expr(*i);
        return s + ")";
    }
    case ExprKind::deref: return "(^ " + print_expr(*e.as<Deref>().base) + ")";
    case ExprKind::unary: {
        const Unary &u = e.as<Unary>();
        // NOT is the fallback, so any operator added to UnaryOp would print as NOT until it gets
        // its own test here.
        const char *op = u.op == UnaryOp::neg ? "-" : u.op == UnaryOp::plus ? "+" : "NOT";
        return std::string("(") + op + " " + print_expr(*u.operand) + ")";
    }
    case ExprKind::binary: {
        const Binary &b = e.as<Binary>();
        return std::string("(") + binary_op(b.op) + " " + print_expr(*b.left) + " " + print_expr(*b.right) + ")";
    }
    case ExprKind::call: return "(call " + print_expr(*e.as<Call>().callee) + args(e.as<Call>().args) + ")";
    case ExprKind::direct: return e.as<DirectVar>().location.text;
    }
    return "?";
}

std::string print_stmt(const Stmt &st) {
    switch (st.kind) {
    case StmtKind::empty: return "(;)";
    case StmtKind::assign: return "(:= " + print_expr(*st.as<AssignStmt>().target) + " " + print_expr(*st.as<AssignStmt>().value) + ")";
    // A call statement prints exactly like the call expression, with no wrapper of its own.
    case StmtKind::call: return print_expr(*st.as<CallStmt>().call);
    case StmtKind::if_: {
        const IfStmt &s = st.as<IfStmt>();
        std::string out = "(if";
        // The first branch opens with a plain parenthesis and later ones with elsif. Each holds
        // its condition and then its body, as in (if (x (EXIT)) (elsif y (RETURN))).
        for (size_t i = 0; i < s.branches.size(); ++i)
            out += std::string(i ? " (elsif " : " (") + print_expr(*s.branches[i].condition) + body(s.branches[i].body) + ")";
        // Relies on the flag and not on the body, so an ELSE without statements still prints as
        // (else) and differs from a missing one.
        if (s.has_else) out += " (else" + body(s.else_body) + ")";
        return out + ")";
    }
    case StmtKind::case_: {
        const CaseStmt &s = st.as<CaseStmt>();
        std::string out = "(case " + print_expr(*s.selector);
        // Labels are joined by commas and closed by a colon, with a range shown only when high is
        // set: (int:1,int:3..int:5: (EXIT)). The space after the colon comes from body.
        for (const CaseBranch &b : s.branches) {
            out += " (";
            for (size_t i = 0; i < b.labels.size(); ++i) {
                if (i) out += ",";
                out += print_expr(*b.labels[i].low);
                if (b.labels[i].high) out += ".." + print_expr(*b.labels[i].high);
            }
            out += ":" + body(b.body) + ")";
        }
        if (s.has_else) out += " (else" + body(s.else_body) + ")";
        return out + ")";
    }
    case StmtKind::for_: {
        const ForStmt &s = st.as<ForStmt>();
        std::string out = "(for " + print_expr(*s.control) + " " + print_expr(*s.from) + " " + print_expr(*s.to);
        // An omitted step is left out rather than printed as 1, so a test can tell it from an
        // explicit BY.
        if (s.by) out += " BY " + print_expr(*s.by);
        return out + body(s.body) + ")";
    }
    case StmtKind::while_: return "(while " + print_expr(*st.as<WhileStmt>().condition) + body(st.as<WhileStmt>().body) + ")";
    // The body precedes the condition here, matching the order in which REPEAT runs them.
    case StmtKind::repeat: return "(repeat" + body(st.as<RepeatStmt>().body) + " UNTIL " + print_expr(*st.as<RepeatStmt>().until) + ")";
    case StmtKind::exit: return "(EXIT)";
    case StmtKind::continue_: return "(CONTINUE)";
    case StmtKind::ret: return "(RETURN)";
    }
    return "?";
}

// Follows unit.order, whose entries pair a kind with an index into that kind's own list, so
// declarations of different kinds keep their relative order. Each index must be valid in the list
// its kind selects. Every declaration ends in a newline, the last one included.
std::string print_unit(const Unit &unit) {
    std::string out;
    for (const TopLevel &t : unit.order) {
        switch (t.kind) {
        case TopLevel::Kind::pou: out += pou(*unit.pous[t.index]); break;
        case TopLevel::Kind::type: {
            const TypeDecl &d = unit.types[t.index];
            out += "(TYPE " + d.name.name + " : " + print_type(*d.type_spec);
            if (d.init) out += " := " + initializer(*d.init);
            out += ")";
            break;
        }
        case TopLevel::Kind::globals: out += section(unit.globals[t.index]); break;
        case TopLevel::Kind::configuration: out += configuration(*unit.configurations[t.index]); break;
        }
        out += "\n";
    }
    return out;
}

}  // namespace talvane::compiler::test
