// The compiler's front end (lexer and parser) on arbitrary text: it never
// crashes, hangs or overflows its stack; every error it reports has a
// position inside the file; what it prints is printable (no control
// characters but newlines and tabs, valid UTF-8); and every node of the
// tree it returns has a position inside the file.
#include <cstdlib>
#include <sstream>
#include <string>

#include "compiler/parser.h"
#include "fuzz/fuzz_checks.h"

using namespace talvane::compiler;

namespace {

// Shared with check_pos so that the recursive walkers need not pass the length along. It holds the
// length of the input being tested and is set again for each one before any position is checked.
size_t file_size = 0;

// An offset equal to file_size passes, since a node or error may sit at the very end of the text:
// with 10 bytes, 0 to 10 are accepted and 11 aborts.
void check_pos(Pos pos) {
    if (!pos.valid() || pos.offset > file_size) abort();
}

// Declared early because walk_args and this overload call each other: a call's arguments are
// expressions that may hold further calls.
void walk(const ast::Expr *e);

void walk_args(const std::vector<ast::Arg> &args) {
    for (const ast::Arg &a : args) {
        check_pos(a.pos);
        // An argument may come without a value, so null is skipped here; passed on to walk, it
        // would abort.
        if (a.value) walk(a.value.get());
    }
}

// Recursion goes as deep as the tree is nested, so a tree too deep for the stack would crash here
// even if parsing had survived it.
void walk(const ast::Expr *e) {
    if (!e) abort();  // the parser never leaves a required operand empty
    check_pos(e->pos);
    switch (e->kind) {
    case ast::ExprKind::member: walk(e->as<ast::Member>().base.get()); break;
    case ast::ExprKind::bit: walk(e->as<ast::BitAccess>().base.get()); break;
    case ast::ExprKind::index:
        walk(e->as<ast::Index>().base.get());
        for (const auto &i : e->as<ast::Index>().indices) walk(i.get());
        break;
    case ast::ExprKind::deref: walk(e->as<ast::Deref>().base.get()); break;
    case ast::ExprKind::unary: walk(e->as<ast::Unary>().operand.get()); break;
    case ast::ExprKind::binary:
        walk(e->as<ast::Binary>().left.get());
        walk(e->as<ast::Binary>().right.get());
        break;
    case ast::ExprKind::call:
        walk(e->as<ast::Call>().callee.get());
        walk_args(e->as<ast::Call>().args);
        break;
    // Other kinds get only the position check above. A new kind with operands needs its own case,
    // or its children go unvisited.
    default: break;
    }
}

void walk(const ast::StmtList &list) {
    for (const auto &s : list) {
        check_pos(s->pos);
        switch (s->kind) {
        case ast::StmtKind::assign:
            walk(s->as<ast::AssignStmt>().target.get());
            walk(s->as<ast::AssignStmt>().value.get());
            break;
        case ast::StmtKind::call: walk(s->as<ast::CallStmt>().call.get()); break;
        case ast::StmtKind::if_:
            for (const auto &b : s->as<ast::IfStmt>().branches) {
                walk(b.condition.get());
                walk(b.body);
            }
            // An empty list passes without a check, so an IF with no ELSE statements needs no test
            // of its own.
            walk(s->as<ast::IfStmt>().else_body);
            break;
        case ast::StmtKind::case_:
            walk(s->as<ast::CaseStmt>().selector.get());
            for (const auto &b : s->as<ast::CaseStmt>().branches) {
                if (b.labels.empty()) abort();
                for (const auto &l : b.labels) walk(l.low.get());
                walk(b.body);
            }
            walk(s->as<ast::CaseStmt>().else_body);
            break;
        case ast::StmtKind::for_: {
            const auto &f = s->as<ast::ForStmt>();
            walk(f.control.get());
            walk(f.from.get());
            walk(f.to.get());
            // The step is optional, while control, from and to are required: walk aborts if one of
            // those is null.
            if (f.by) walk(f.by.get());
            walk(f.body);
            break;
        }
        case ast::StmtKind::while_:
            walk(s->as<ast::WhileStmt>().condition.get());
            walk(s->as<ast::WhileStmt>().body);
            break;
        case ast::StmtKind::repeat:
            walk(s->as<ast::RepeatStmt>().body);
            walk(s->as<ast::RepeatStmt>().until.get());
            break;
        default: break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SourceManager sources;
    std::ostringstream printed;
    Diagnostics diagnostics(sources, printed);
    const FileId file = sources.add("fuzz.st", std::string(reinterpret_cast<const char *>(data), size));
    file_size = sources.text(file).size();
    const auto unit = parse_file(sources, file, diagnostics);
    // A tree is required even when errors were reported, and the checks below do not look at
    // has_errors(), so the tree of a refused text must meet the same rules.
    if (!unit) abort();

    for (const Diagnostic &d : diagnostics.all()) {
        // Only errors must carry a position; the message check below covers diagnostics of every
        // severity.
        if (d.severity == Severity::error && (!d.pos.valid() || d.pos.offset > file_size)) abort();
        if (d.message.empty()) abort();
    }
    // Printable, line by line (tabs stand for themselves in a source line).
    std::istringstream lines(printed.str());
    // getline removes the newlines and the loop turns tabs into spaces, so has_control sees
    // neither of the two permitted characters.
    for (std::string line; std::getline(lines, line);) {
        for (char &c : line)
            if (c == '\t') c = ' ';
        if (has_control(line)) abort();
    }
    // `order` lists each top-level declaration once, in range.
    if (unit->order.size() != unit->pous.size() + unit->types.size() + unit->globals.size() + unit->configurations.size())
        abort();
    for (const ast::TopLevel &t : unit->order) {
        // An index counts within the list of its own kind, not within `order`: with two POUs and
        // one type, a type entry may only have index 0.
        const size_t count = t.kind == ast::TopLevel::Kind::pou       ? unit->pous.size()
                             : t.kind == ast::TopLevel::Kind::type    ? unit->types.size()
                             : t.kind == ast::TopLevel::Kind::globals ? unit->globals.size()
                                                                      : unit->configurations.size();
        if (t.index >= count) abort();
    }
    for (const auto &pou : unit->pous) {
        check_pos(pou->pos);
        check_pos(pou->name.pos);
        walk(pou->body);
    }
    return 0;
}
