// The body emitter's state while it writes one POU: the output text with
// its indentation, the counter for the generated temporaries, the stack of
// loops (for CONTINUE), and the expression and statement writers that
// emit_body_expr.cpp and emit_body_stmt.cpp share. Internal to the emitter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "compiler/check_bodies.h"
#include "compiler/emit_body.h"

namespace talvane::compiler {

class BodyEmitter {
public:
    BodyEmitter(const Model &model, const SourceManager &sources, const Pou &pou)
        : model_(model), sources_(sources), pou_(pou) {}

    // Statements (emit_body_stmt.cpp).
    void list(const ast::StmtList &l);
    void stmt(const ast::Stmt &s);

    // Expressions (emit_body_expr.cpp). value(): the C++ value of `e` in
    // its own type; as(): converted to `to` (an implicit widening the
    // checker allowed, or the same type).
    std::string value(const ast::Expr &e);
    std::string as(const ast::Expr &e, const Type *to);
    // `rhs` (C++ of a string) cut to the declared length of a STRING[n]
    // target; unchanged for every other type.
    std::string fit(const Type *to, const std::string &rhs);
    // Where an assignable expression's storage is: the C++ path to it
    // (`data__->A[(ix3__ - INT64_C(1))].X`), with the declarations of the
    // index temporaries it uses and the test that every index is within its
    // bounds (empty when the path holds no index). An array of arrays is
    // one flat C array: `open` holds the flat offset so far while the
    // element is itself an array.
    // For an element of a flat array, `array` is the C array, `flat` the
    // element's flat index and `count` the array's elements (what REF of
    // the element takes as its object).
    struct Path {
        std::string decls, in_range, cpp, open;
        std::string array, flat;
        uint64_t count = 0;
    };
    Path path(const ast::Expr &e);
    // The C++ of the whole storage a path designates, of type `t`: its
    // `cpp`, or for an array inside a flat array of arrays the address of
    // its first element (`(&data__->A[(ix1__ - 0) * 3])`).
    static std::string whole(const Path &p, const Type *t);
    // Copies a whole structure or array, cell by cell under the forced-write
    // rule (a forced element keeps its value).
    void copy(const std::string &dst, const std::string &src, const Type *t);
    // Writes `code` (statements using the path) guarded by the path's
    // bounds test: out of range, nothing happens and the place logs once.
    void guarded(const Path &p, Pos pos, const std::function<void()> &code);
    // A BOOL expression as a C++ value that is exactly 0 or 1 (a forced
    // BOOL byte of 2 counts as TRUE), without the cast to IEC_BOOL.
    std::string truth(const ast::Expr &e);
    // The cell an assignable expression designates (for SET_VAR), for
    // variables that are cells.
    std::string cell(const ast::Expr &e);
    // Writes `target := rhs` under the forced-write rule; `rhs` is C++ of
    // the target's type.
    void assign(const ast::Expr &target, const std::string &rhs);
    // target := source for a whole structure or array (same type).
    void assign_whole(const ast::Expr &target, const ast::Expr &source);
    // Writes `value` (null: the type's default) into the storage at
    // `access` of type `t`, cell by cell under the forced-write rule: a
    // temporary's or a function's array or structure starting again from
    // its initial value (emit_body_values.cpp).
    void reset(const std::string &access, const Type *t, const Value *value);
    // The same for the elements of an array of type `t` that start at flat
    // index `offset` (C++ text, empty for 0) of the flat C array `base`.
    void reset_elements(const std::string &base, const std::string &offset, const Type *t, const Value *value);

    // References (emit_body_refs.cpp). ref_place: the TalvaneRef of an
    // expression reached through a dereference (p^, p^[i]); ref_of: REF(x);
    // record_through_ref: the record p^ (or p^[i]) designates, as a path.
    std::string ref_place(const ast::Expr &e);
    std::string ref_of(const ast::Expr &x);
    std::string ref_load(const ast::Expr &e);
    void ref_assign(const ast::Expr &target, const std::string &rhs);
    std::string record_through_ref(const ast::Expr &e);
    std::string reference_builtin_call(const ast::Call &c);
    std::string reference_binary(const ast::Binary &b);

    // A name for a generated temporary: `t3__` (no user name holds `__`).
    std::string temp(const char *stem) { return std::string(stem) + std::to_string(++temps_) + "__"; }
    void line(const std::string &text) { out_ += std::string(static_cast<size_t>(indent_) * 4, ' ') + text + "\n"; }

    const Model &model_;
    const SourceManager &sources_;
    const Pou &pou_;
    std::string out_;
    int indent_ = 1;
    int temps_ = 0;
    // Each open FOR loop's CONTINUE label, and whether a CONTINUE used it;
    // WHILE and REPEAT push an empty label (C++'s continue does for them).
    struct Loop {
        std::string label;
        bool used = false;
    };
    std::vector<Loop> loops_;

    // The address of a new fault site for the run-time error `what` at
    // `pos` (`&site3__`); its static declaration goes to the top of the
    // function (sites_).
    std::string fault_site(Pos pos, const char *what);
    std::vector<std::string> own_sites_;
    std::vector<std::string> *sites_ = &own_sites_;
    int *site_count_ = &own_site_count_;
    int own_site_count_ = 0;

private:
    std::string call(const ast::Call &c);
    std::string enabled_call(const ast::Call &c);
    std::string plain_call(const ast::Call &c);
    std::string standard_call(const ast::Call &c);
    std::string conversion(const ast::Call &c);
    std::string user_function_call(const ast::Call &c, const Pou &f);
    std::string binary(const ast::Binary &b);
    std::string compare(ast::BinaryOp op, const Type *operands, const std::string &l, const std::string &r);
    std::string time_arithmetic(ast::BinaryOp op, const Type *lt, const Type *rt, const std::string &l,
                                const std::string &r, Pos pos);
    std::string unary(const ast::Unary &u);
    std::string literal(const ast::Literal &l);

public:
    void block_call(const ast::Call &c);
    void for_stmt(const ast::ForStmt &s);
    void case_stmt(const ast::CaseStmt &s);
    void if_stmt(const ast::IfStmt &s);
};

// The CallFrame of a FUNCTION's call whose references to its own variables
// carry it (talvane/sdk/references.h).
constexpr const char *kCallFrame = "frame__";

// Whether `e` is reached through a dereference (p^, p^[i], p^[i][j]), and
// whether it is then a value that the view holds (not a record, which is a
// path of cells).
bool through_reference(const ast::Expr &e);
bool via_reference(const ast::Expr &e);

// Whether generated code holds `v` in a cell (value and flags) or as a
// plain C++ value (a function's own variables).
bool is_cell(const Variable &v);
// The C++ value type of a scalar type: IEC_INT, IEC_STRING (every string
// up to the default length), String250__ (a longer one's record), the
// holder's for an enumeration.
std::string cpp_value_type(const Type *t);
// What a function returns: the value type of a scalar, the record of a
// structure, the holder of an array's cells (talvane/sdk/results.h, its
// cells as `.v`).
std::string cpp_result_type(const Type *t);
// A STRING[n] longer than the default STRING.
bool is_long_string(const Type *t);
// A C++ constant of type `t` with the model's value.
std::string cpp_constant(const Value &v, const Type *t);
// The integer C++ constant `n` of the value type of `t`.
std::string cpp_integer(const Type *t, bool negative, uint64_t magnitude);
// A TIME-like constant from nanoseconds.
std::string cpp_time(int64_t nanoseconds);
// A string constant.
std::string cpp_string(const std::string &bytes);
// A constant of the long string type `t`.
std::string long_string(const std::string &bytes, const Type *t);

}  // namespace talvane::compiler
