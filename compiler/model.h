// The ST compiler's model of an application: its POUs with their variables
// in storage and init order, global variables, the configuration with its
// resources, tasks and program instances, and constant values. The resolver
// builds it from the syntax tree; the checker and the emitters read it.
//
// Names keep the spelling of their declaration; every lookup ignores case.
// Each named thing carries the C++ identifier that generated code uses for
// it (`cpp_name`, made in one place: names.h), and each Variable the whole
// C++ access text of its cell (`cpp`), so no later stage builds a path.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/source.h"
#include "compiler/types.h"

namespace talvane::compiler {

namespace ast {
struct Pou;
}

// Where a declaration is: a source file of the compilation and a byte
// offset into it (resolved to line:col only when printed).
using Where = Pos;

// A constant: an initial value, an array bound, a folded expression.
// Integers (and BOOL, enumeration values) are a magnitude and a sign, so
// that the whole range of LINT and ULINT fits; DATE, TOD and DT are held
// as nanoseconds like TIME (since 1970, or since midnight for TOD).
struct Value {
    enum class Kind : uint8_t { Integer, Real, Time, String, Array, Struct };
    Kind kind = Kind::Integer;
    const Type *type = nullptr;  // the type the value has (after conversion)
    bool negative = false;       // Integer: the sign
    uint64_t magnitude = 0;      // Integer: the absolute value
    double real = 0;             // Real
    int64_t nanoseconds = 0;     // Time (and the date types)
    std::string bytes;           // String: the decoded characters
    // Array: the elements written, in storage order (row-major, the last
    // index fastest); elements past the end are the element type's default.
    // Struct: one per member, in member order. An element whose `type` is
    // null stands for its type's default (a member not written, `3()`).
    std::vector<Value> elements;

    static Value integer(int64_t v, const Type *t);
    static Value unsigned_integer(uint64_t v, const Type *t);
    // The integer as int64 (wraps for magnitudes above INT64_MAX).
    int64_t as_int64() const;
    bool is_zero() const { return kind == Kind::Integer && magnitude == 0; }
};

// What a name in an expression stands for. The syntax tree's name nodes
// point to one of these once the checker has resolved them.
struct Symbol {
    enum class Kind : uint8_t { Variable, Pou, EnumValue, Task, ProgramInstance };
    explicit Symbol(Kind k) : symbol_kind(k) {}
    virtual ~Symbol() = default;
    Kind symbol_kind;
    std::string name;     // as declared
    std::string cpp_name; // the C++ identifier (see names.h)
    Where where;
};

// The variable sections. Global covers VAR_GLOBAL of a file, a
// configuration or a resource.
enum class Section : uint8_t { Input, Output, InOut, Var, Temp, Global, External };
const char *section_name(Section s);  // "VAR_INPUT", ...

// AT %IX0.0: the area (I, Q, M), the size prefix (X, B, W, D, L; X for a
// bit) and the address parts.
struct Location {
    char area = 'I';
    char size = 'X';
    std::vector<uint32_t> address;
    std::string text;  // "%QX0.0" as the names file shows it (upper case)
    // Bits of a value at this location (1 for X, 8 for B, ...).
    uint32_t bits() const;
};

struct Pou;

struct Variable : Symbol {
    Variable() : Symbol(Kind::Variable) {}
    Section section = Section::Var;
    const Type *type = nullptr;
    const Value *initial = nullptr;  // null: the type's default
    bool retain = false;             // declared RETAIN (VAR RETAIN, VAR_GLOBAL RETAIN)
    bool non_retain = false;         // declared NON_RETAIN
    bool constant = false;           // declared CONSTANT
    bool implicit = false;           // EN and ENO of a block, the result of a function
    bool has_location = false;
    Location location;
    const Pou *owner = nullptr;      // null for a global
    // For VAR_EXTERNAL: the global it names.
    const Variable *global = nullptr;
    // The C++ access text of the cell (or of the instance, array or
    // structure) from where generated code uses it:
    //   `data__->NAME`       a program's or block's own variable, in its body
    //   `(*data__->NAME)`    a block's VAR_IN_OUT (the record holds a pointer)
    //   `NAME`               a function's own variable (a C++ local or parameter)
    //   `(*NAME)`            a function's VAR_IN_OUT
    //   the global's C++ name for VAR_GLOBAL and VAR_EXTERNAL (RES__NAME for
    //   a resource's global).
    // NAME is `cpp_name` (names.h); a function's result is `result__`.
    std::string cpp;
};

enum class PouKind : uint8_t { Program, FunctionBlock, Function };
const char *pou_kind_name(PouKind k);  // "PROGRAM", ...

struct Pou : Symbol {
    Pou() : Symbol(Kind::Pou) {}
    PouKind kind = PouKind::Program;
    // Declared in a --library file: its record and functions exist already
    // (hand-written); only its layout is checked.
    bool library = false;
    // No statements at all: its body is native C++ written by the user.
    bool native = false;
    const ast::Pou *syntax = nullptr;  // the declaration, for the checker
    const Type *type = nullptr;        // TypeKind::FunctionBlock/Program/Function
    const Type *result = nullptr;      // a FUNCTION's result type
    // Variables in storage order, the record's field order. For a
    // FUNCTION_BLOCK: EN and ENO first (implicit), then as declared.
    std::vector<std::unique_ptr<Variable>> variables;
    // Variables in init order (INIT_ORDER when declared, else storage order).
    std::vector<const Variable *> init_order;
    bool declared_init_order = false;
    // A FUNCTION's result: the implicit variable named as the function
    // (C++ name result__), last of `variables`; null for the others.
    const Variable *result_variable = nullptr;
    // The variable named `name` (any case), or nullptr.
    const Variable *find(const std::string &name) const;
};

struct EnumValue : Symbol {
    EnumValue() : Symbol(Kind::EnumValue) {}
    const Type *type = nullptr;
    size_t index = 0;  // into type->enumerators
};

struct Resource;

struct Task : Symbol {
    Task() : Symbol(Kind::Task) {}
    int64_t interval_ns = 0;  // 0: no INTERVAL (runs only by SINGLE)
    int64_t priority = 0;     // lower runs first
    const Variable *single = nullptr;  // SINGLE := variable, or null
    size_t declaration_index = 0;      // in the configuration, across resources
    const Resource *resource = nullptr;
};

struct ProgramInstance : Symbol {
    ProgramInstance() : Symbol(Kind::ProgramInstance) {}
    const Pou *program = nullptr;
    const Task *task = nullptr;  // null: no WITH; runs on every tick, after the tasks' instances
    const Resource *resource = nullptr;
    bool retain = false;         // PROGRAM RETAIN name ...
};

struct Resource {
    std::string name;
    std::string cpp_name;
    Where where;
    std::vector<std::unique_ptr<Task>> tasks;
    std::vector<std::unique_ptr<ProgramInstance>> instances;
    std::vector<std::unique_ptr<Variable>> globals;  // the resource's VAR_GLOBAL
};

struct Configuration {
    std::string name;
    std::string cpp_name;
    Where where;
    // No CONFIGURATION in the sources: made for a file with one PROGRAM
    // (named as the program; one resource RES0, one 20 ms task TASK0, one
    // instance INSTANCE0).
    bool implicit = false;
    std::vector<std::unique_ptr<Variable>> globals;  // the configuration's VAR_GLOBAL
    std::vector<std::unique_ptr<Resource>> resources;
};

// The whole application.
struct Model {
    TypeTable types;
    // Every POU, the library's first, in declaration order.
    std::vector<std::unique_ptr<Pou>> pous;
    // VAR_GLOBAL lists at the top level of a file.
    std::vector<std::unique_ptr<Variable>> globals;
    // Named derived types (TYPE ... END_TYPE), by upper-case name.
    std::map<std::string, const Type *> named_types;
    // Enumeration values by upper-case name (unqualified use); a name two
    // enumerations share maps to the first, and qualified TYPE#NAME works
    // for both.
    std::map<std::string, const EnumValue *> enum_values;
    std::vector<std::unique_ptr<EnumValue>> enum_value_storage;
    Configuration configuration;
    // Constants the model refers to, owned here.
    std::vector<std::unique_ptr<Value>> values;
    // The common tick in nanoseconds: the greatest common divisor of the
    // task intervals.
    int64_t common_tick_ns = 0;
    // The tick count at which __tick wraps to 0: the least common multiple
    // of the tasks' periods in ticks, so that every task keeps its rhythm
    // across the wrap; 0 when every task runs on every tick.
    uint64_t greatest_tick_count = 0;

    const Pou *find_pou(const std::string &name) const;
    // The type named `name`: elementary, derived, or a block's.
    const Type *find_type(const std::string &name) const;
    // A global of the file, the configuration or any resource.
    const Variable *find_global(const std::string &name) const;
    // POUs with every block after the blocks it contains (the order the
    // header declares records in).
    std::vector<const Pou *> pous_in_dependency_order() const;
    // Every global in table order: the file's, the configuration's, then
    // each resource's, each list in declaration order.
    std::vector<const Variable *> all_globals() const;
    // Every program instance, resource by resource, in declaration order.
    std::vector<const ProgramInstance *> all_instances() const;
    // Every task in declaration order.
    std::vector<const Task *> all_tasks() const;
    const Value *keep(Value v);
};

// Upper-case ASCII copy (identifiers are ASCII; case-insensitive compares
// go through this).
std::string upper(const std::string &s);
bool same_name(const std::string &a, const std::string &b);

}  // namespace talvane::compiler
