// The syntax tree of a Structured Text file, as the parser builds it.
//
// The tree is what was written, nothing resolved: names are spelt as in the
// source (with an upper-case key beside them, since identifiers compare
// case-insensitively), types are written written types, and every
// node carries its position. The later stages annotate it in place through
// the slots `type` (on expressions and written types) and `symbol`
// (on expressions and identifiers); the parser leaves them null.
//
// Shape: expressions and statements are small class hierarchies with a
// kind tag (switch on `kind`, then `as<T>()`); declarations are plain
// structures. Children are owned through unique_ptr and vectors, so a Unit
// owns its whole tree.
//
// Positions: a node's `pos` is where it starts, except a Binary's, which
// is its operator (where "operands of + must be ..." points); a Member's
// member name, an Arg's name and every Ident have positions of their own.
// A POU and a configuration also keep the position of their END_ keyword.
//
// This header only grows: fields and node kinds are added, never changed.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/source.h"

namespace talvane::compiler {

// Defined by the declaration stage (types.h, model.h).
struct Type;
struct Symbol;

namespace ast {

// A name as written, and its comparison key (ASCII upper case).
struct Ident {
    Pos pos;
    std::string name;  // spelling of the source
    std::string key;   // upper case: what every lookup compares
    const Symbol *symbol = nullptr;

    bool empty() const { return name.empty(); }
};

// A direct location, `%IX0.0`, `%QW3`, `%MD2`, `%ML1`, `%I*`.
struct Location {
    Pos pos;
    std::string text;                  // as written, with the %
    char area = 0;                     // 'I', 'Q' or 'M'; 0 in the token of a partial access (.%X3)
    char size = 0;                     // 'X', 'B', 'W', 'D', 'L', or 0 when none was written
    std::vector<std::uint32_t> address;  // the dotted numbers, 0.0 -> {0, 0}
    bool partial = false;              // `%I*`: the address is given elsewhere
};

// ---- Expressions -----------------------------------------------------------

enum class ExprKind {
    literal,     // Literal
    name,        // Name: a variable, constant, enumeration value or POU name
    member,      // Member: s.m
    bit,         // BitAccess: x.3
    index,       // Index: a[i, j]
    deref,       // Deref: p^
    unary,       // Unary: -x, NOT x, +x
    binary,      // Binary: a + b ...
    call,        // Call: f(1, 2), f(a := 1, b => x); also REF(x), ADR(x), SIZEOF(x)
    direct,      // DirectVar: %IX0.0 used in a body
};

// What expressions and statements share: their kind, their position, no
// copies, and the kind-checked downcasts (e.as<ast::Call>()).
template <class Kind, class Self>
struct Node {
    const Kind kind;
    Pos pos;

    virtual ~Node() = default;
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    template <class T> T &as() {
        assert(kind == T::kKind);
        return static_cast<T &>(static_cast<Self &>(*this));
    }
    template <class T> const T &as() const {
        assert(kind == T::kKind);
        return static_cast<const T &>(static_cast<const Self &>(*this));
    }
    template <class T> bool is() const { return kind == T::kKind; }

protected:
    Node(Kind k, Pos p) : kind(k), pos(p) {}
};

struct Expr : Node<ExprKind, Expr> {
    const Type *type = nullptr;      // filled by the checker
    const Symbol *symbol = nullptr;  // filled by the checker where the expression names something

protected:
    Expr(ExprKind k, Pos p) : Node(k, p) {}
};
using ExprPtr = std::unique_ptr<Expr>;

enum class LiteralKind {
    integer,        // 42, 16#FF, INT#-5, DWORD#16#FF, BOOL#1
    real,           // 1.5, 1.5E3, REAL#1.5
    boolean,        // TRUE, FALSE, BOOL#TRUE
    string,         // 'abc' (bytes decoded from the $ escapes)
    wstring,        // "abc" (UTF-16 code units)
    duration,       // T#1h2m, TIME#-5s, LTIME#5ns
    date,           // D#2024-01-31, DATE#..., LDATE#...
    time_of_day,    // TOD#12:30:00.5, TIME_OF_DAY#..., LTOD#...
    date_and_time,  // DT#2024-01-31-12:30:00, DATE_AND_TIME#..., LDT#...
    enum_value,     // COLOR#RED
    null,           // NULL
};

struct Literal : Expr {
    static constexpr ExprKind kKind = ExprKind::literal;
    explicit Literal(Pos p) : Expr(kKind, p) {}

    LiteralKind lit = LiteralKind::integer;
    std::string text;  // the whole literal as written, prefix included

    // The type prefix of a typed literal (`INT` of INT#5, `COLOR` of
    // COLOR#RED), empty when none was written. `lit` is the kind of the
    // value as written: REAL#5 is an integer with type_name REAL, BOOL#1
    // an integer with type_name BOOL; the checker converts. A sign before
    // a literal without prefix (-5) is a Unary, not part of the literal. The time and date kinds keep
    // their prefix here too (`T`, `TIME`, `LTIME`, `TOD` ...); `is_long`
    // tells the L forms apart.
    Ident type_name;
    bool is_long = false;

    // Decoded value; which field holds it depends on `lit`.
    std::uint64_t magnitude = 0;   // integer: the absolute value
    bool negative = false;         // integer, real, duration: a minus was written inside the literal (INT#-5, T#-5s)
    double real = 0.0;             // real: the value, sign applied
    bool boolean = false;          // boolean
    std::int64_t nanoseconds = 0;  // duration: its length, sign applied; time_of_day: since midnight;
                                   // date, date_and_time: since 1970-01-01 00:00:00
    std::string bytes;             // string
    std::u16string wide;           // wstring
    Ident enum_value;              // enum_value: RED of COLOR#RED
};

struct Name : Expr {
    static constexpr ExprKind kKind = ExprKind::name;
    Name(Pos p, Ident i) : Expr(kKind, p), ident(std::move(i)) {}
    Ident ident;
};

struct Member : Expr {
    static constexpr ExprKind kKind = ExprKind::member;
    Member(Pos p, ExprPtr b, Ident m) : Expr(kKind, p), base(std::move(b)), member(std::move(m)) {}
    ExprPtr base;
    Ident member;
};

// x.3: bit 3 of an ANY_BIT or integer value (also x.%X3).
struct BitAccess : Expr {
    static constexpr ExprKind kKind = ExprKind::bit;
    BitAccess(Pos p, ExprPtr b, std::uint32_t n) : Expr(kKind, p), base(std::move(b)), bit(n) {}
    ExprPtr base;
    std::uint32_t bit;
};

struct Index : Expr {
    static constexpr ExprKind kKind = ExprKind::index;
    Index(Pos p, ExprPtr b) : Expr(kKind, p), base(std::move(b)) {}
    ExprPtr base;
    std::vector<ExprPtr> indices;  // one per dimension written: a[i, j]
};

struct Deref : Expr {
    static constexpr ExprKind kKind = ExprKind::deref;
    Deref(Pos p, ExprPtr b) : Expr(kKind, p), base(std::move(b)) {}
    ExprPtr base;
};

enum class UnaryOp { neg, plus, not_ };

struct Unary : Expr {
    static constexpr ExprKind kKind = ExprKind::unary;
    Unary(Pos p, UnaryOp o, ExprPtr e) : Expr(kKind, p), op(o), operand(std::move(e)) {}
    UnaryOp op;
    ExprPtr operand;
};

// In rising precedence order of the standard's table (the parser's table
// lives in parse_expr.cpp).
enum class BinaryOp { or_, xor_, and_, eq, ne, lt, gt, le, ge, add, sub, mul, div, mod, power };

struct Binary : Expr {
    static constexpr ExprKind kKind = ExprKind::binary;
    Binary(Pos p, BinaryOp o, ExprPtr l, ExprPtr r)
        : Expr(kKind, p), op(o), left(std::move(l)), right(std::move(r)) {}
    BinaryOp op;  // `&` is and_
    ExprPtr left;
    ExprPtr right;
};

// One argument of a call. Non-formal: no name. Formal input: `name := value`.
// Output binding: `name => target` (output = true; `NOT name => target`
// sets negated too). A formal argument with nothing after := or => leaves
// value null (`f(a := )` is not written in practice, but `Q =>` is legal).
struct Arg {
    Pos pos;
    Ident name;             // empty for a non-formal argument
    bool output = false;    // =>
    bool negated = false;   // NOT name => target
    ExprPtr value;
};

// A call of a function, of a block instance (as a statement), or of one of
// the built-ins that look like functions (REF, ADR, SIZEOF, TIME()).
struct Call : Expr {
    static constexpr ExprKind kKind = ExprKind::call;
    Call(Pos p, ExprPtr c) : Expr(kKind, p), callee(std::move(c)) {}
    ExprPtr callee;  // a Name, or a Member/Index path for instances (a.b(), arr[i]())
    std::vector<Arg> args;
    bool formal = false;  // the arguments are formal (name := / =>); the parser refuses a mix
    // A function call's EN := and ENO => arguments, moved out of `args` by
    // the body checker (a block's EN and ENO are cells of its instance and
    // stay arguments): the function runs only while EN is TRUE, and ENO
    // receives whether it ran.
    std::unique_ptr<Arg> en, eno;
};

struct DirectVar : Expr {
    static constexpr ExprKind kKind = ExprKind::direct;
    DirectVar(Pos p, Location l) : Expr(kKind, p), location(std::move(l)) {}
    Location location;
};

// ---- Initial values (in declarations) --------------------------------------

struct Initializer;
using InitPtr = std::unique_ptr<Initializer>;

// An element of [1, 2, 3(7), 2()]: `count(value)` repeats value count
// times; `count()` gives count default elements (value null).
struct ArrayInitItem {
    Pos pos;
    ExprPtr count;  // null: one element
    InitPtr value;  // null only with a count: defaults
};

struct StructInitItem {
    Pos pos;
    Ident member;
    InitPtr value;
};

struct Initializer {
    enum class Kind { expr, array, structure };
    Kind kind = Kind::expr;
    Pos pos;
    ExprPtr expr;                        // expr
    std::vector<ArrayInitItem> items;    // array: [ ... ]
    std::vector<StructInitItem> members; // structure: ( m := ..., ... )
};

// ---- Written types ---------------------------------------------------

struct VarDecl;
struct TypeSpec;
using TypeSpecPtr = std::unique_ptr<TypeSpec>;

struct Subrange {
    Pos pos;
    ExprPtr low;
    ExprPtr high;
};

struct EnumValue {
    Ident name;
    ExprPtr value;  // null: the previous value + 1 (the first: 0)
};

struct TypeSpec {
    enum class Kind {
        named,     // INT, TON, MY_TYPE (STRING and WSTRING without a length are `string`)
        string,    // STRING, STRING[n], WSTRING[n], STRING(n)
        array,     // ARRAY[a..b, c..d] OF T, ARRAY[*] OF T
        structure, // STRUCT ... END_STRUCT
        enumeration, // (A, B := 5, C) or INT (A, B)
        subrange,  // INT(0..100)
        ref_to,    // REF_TO T, POINTER TO T
    };
    Kind kind = Kind::named;
    Pos pos;
    const Type *type = nullptr;  // filled by the declaration stage

    Ident name;                       // named; subrange and enumeration: the base type (may be empty)
    bool wide = false;                // string: WSTRING
    ExprPtr length;                   // string: null for the default length
    std::vector<Subrange> dims;       // array: one per dimension
    bool any_length = false;          // array: ARRAY[*] (VAR_IN_OUT of any length)
    TypeSpecPtr element;              // array: element type; ref_to: target type
    std::vector<VarDecl> members;     // structure
    std::vector<EnumValue> values;    // enumeration
    Subrange range;                   // subrange
    bool pointer = false;             // ref_to: written POINTER TO (the vendor's form)
};

// ---- Declarations ----------------------------------------------------------

// `A, B AT %IX0.0 : T := init;` (a location only with a single name).
struct VarDecl {
    Pos pos;
    std::vector<Ident> names;
    bool has_location = false;
    Location location;
    TypeSpecPtr type;
    InitPtr init;          // null: the type's default
    bool r_edge = false;   // VAR_INPUT x : BOOL R_EDGE;
    bool f_edge = false;
};

enum class SectionKind { var, input, output, in_out, temp, global, external, access, config };

struct VarSection {
    Pos pos;
    SectionKind kind = SectionKind::var;
    bool constant = false;
    bool retain = false;
    bool non_retain = false;
    bool persistent = false;
    std::vector<VarDecl> decls;
};

// The Talvane extension `INIT_ORDER a, b, c;` of a POU: the order in which
// the init function initialises the POU's variables.
struct InitOrder {
    Pos pos;
    bool present = false;
    std::vector<Ident> names;
};

struct TypeDecl {
    Pos pos;
    Ident name;
    TypeSpecPtr type_spec;
    InitPtr init;  // `:= GREEN` of an enumeration, `:= 1.0` of an alias
};

// ---- Statements ------------------------------------------------------------

enum class StmtKind { empty, assign, call, if_, case_, for_, while_, repeat, exit, continue_, ret };

struct Stmt : Node<StmtKind, Stmt> {
protected:
    Stmt(StmtKind k, Pos p) : Node(k, p) {}
};
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

struct EmptyStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::empty;
    explicit EmptyStmt(Pos p) : Stmt(kKind, p) {}
};

struct AssignStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::assign;
    explicit AssignStmt(Pos p) : Stmt(kKind, p) {}
    ExprPtr target;
    ExprPtr value;
};

struct CallStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::call;
    explicit CallStmt(Pos p) : Stmt(kKind, p) {}
    ExprPtr call;  // a Call
};

struct IfBranch {
    Pos pos;
    ExprPtr condition;
    StmtList body;
};

struct IfStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::if_;
    explicit IfStmt(Pos p) : Stmt(kKind, p) {}
    std::vector<IfBranch> branches;  // IF, then each ELSIF
    bool has_else = false;
    StmtList else_body;
};

// A CASE label: a value (`high` null) or a range `low..high`.
struct CaseLabel {
    Pos pos;
    ExprPtr low;
    ExprPtr high;
};

struct CaseBranch {
    Pos pos;
    std::vector<CaseLabel> labels;
    StmtList body;
};

struct CaseStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::case_;
    explicit CaseStmt(Pos p) : Stmt(kKind, p) {}
    ExprPtr selector;
    std::vector<CaseBranch> branches;
    bool has_else = false;
    StmtList else_body;
};

struct ForStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::for_;
    explicit ForStmt(Pos p) : Stmt(kKind, p) {}
    ExprPtr control;  // the control variable (a Name)
    ExprPtr from;
    ExprPtr to;
    ExprPtr by;  // null: 1
    StmtList body;
};

struct WhileStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::while_;
    explicit WhileStmt(Pos p) : Stmt(kKind, p) {}
    ExprPtr condition;
    StmtList body;
};

struct RepeatStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::repeat;
    explicit RepeatStmt(Pos p) : Stmt(kKind, p) {}
    StmtList body;
    ExprPtr until;
};

struct ExitStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::exit;
    explicit ExitStmt(Pos p) : Stmt(kKind, p) {}
};

struct ContinueStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::continue_;
    explicit ContinueStmt(Pos p) : Stmt(kKind, p) {}
};

struct ReturnStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::ret;
    explicit ReturnStmt(Pos p) : Stmt(kKind, p) {}
};

// ---- Program organisation units -------------------------------------------

enum class PouKind { program, function_block, function };

struct Pou {
    Pos pos;       // of the PROGRAM / FUNCTION_BLOCK / FUNCTION keyword
    Pos end_pos;   // of its END_ keyword
    PouKind kind = PouKind::program;
    Ident name;
    TypeSpecPtr result;  // function: the result type (null: a function without result)
    std::vector<VarSection> sections;
    InitOrder init_order;
    // The statements. A POU with none at all (not even `;`) is a native
    // block: its body is C++ written by hand.
    StmtList body;
    bool has_body() const { return !body.empty(); }
};

// ---- Configuration ---------------------------------------------------------

// TASK name (INTERVAL := T#20ms, PRIORITY := 1, SINGLE := x); each field
// null when not written.
struct Task {
    Pos pos;
    Ident name;
    ExprPtr interval;
    ExprPtr priority;
    ExprPtr single;
};

// PROGRAM [RETAIN|NON_RETAIN] name [WITH task] : type [(bindings)];
struct ProgramInstance {
    Pos pos;
    Ident name;
    Ident task;  // empty: no WITH
    Ident type;
    bool retain = false;
    bool non_retain = false;
    std::vector<Arg> args;
};

struct Resource {
    Pos pos;
    Ident name;
    Ident on;  // RESOURCE name ON processor; empty when not written
    // A configuration that holds tasks and programs without a RESOURCE gets
    // one implicit resource (no name, implicit true).
    bool implicit = false;
    std::vector<VarSection> globals;
    std::vector<Task> tasks;
    std::vector<ProgramInstance> programs;
};

struct Configuration {
    Pos pos;
    Pos end_pos;
    Ident name;
    std::vector<VarSection> globals;
    std::vector<Resource> resources;
};

// ---- A file ----------------------------------------------------------------

// Top-level declarations in the order they were written: `order` says which
// list each one is in (kind and index into that list).
struct TopLevel {
    enum class Kind { pou, type, globals, configuration };
    Kind kind;
    size_t index;
};

struct Unit {
    FileId file = kNoFile;
    std::vector<std::unique_ptr<Pou>> pous;
    std::vector<TypeDecl> types;          // every TYPE ... END_TYPE, in order
    std::vector<VarSection> globals;      // top-level VAR_GLOBAL lists
    std::vector<std::unique_ptr<Configuration>> configurations;
    std::vector<TopLevel> order;
};

}  // namespace ast
}  // namespace talvane::compiler
