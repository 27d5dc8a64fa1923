// The ST compiler's semantic types: the 20 elementary types of the runtime's
// type table, STRING[n], arrays, structures, enumerations, subranges,
// aliases, references, and the types of function blocks, programs and
// functions. Types are owned by a TypeTable and compared by address: two
// uses of INT are the same Type object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "talvane/types.h"

namespace talvane::compiler {

struct Pou;
struct Value;

// The elementary types by their base code, derived from TALVANE_TYPE_MAP:
// Elementary::INT == TYPE_BASE_INT, and so on for every row.
#define TALVANE_COMPILER_ELEMENTARY(code, name, size, class_) name = (code),
enum class Elementary : uint8_t { TALVANE_TYPE_MAP(TALVANE_COMPILER_ELEMENTARY) };
#undef TALVANE_COMPILER_ELEMENTARY
constexpr uint32_t kElementaryCount = TYPE_BASE_COUNT;

enum class TypeKind : uint8_t {
    Elementary,     // one row of the type table (STRING is the default STRING)
    String,         // STRING[n] with n other than the default length
    Array,          // ARRAY[a..b, ...] OF element
    Struct,         // STRUCT ... END_STRUCT
    Enum,           // (A, B := 5, C)
    Subrange,       // INT(0..100)
    Alias,          // TYPE SPEED : REAL := 1.0; END_TYPE
    Reference,      // REF_TO target
    FunctionBlock,  // an instance of a FUNCTION_BLOCK
    Program,        // a PROGRAM (only instances in a configuration)
    Function,       // a FUNCTION (never the type of a variable)
};

// One dimension of an array: low..high, both included.
struct Dimension {
    int64_t low = 0;
    int64_t high = 0;
    uint64_t count() const { return static_cast<uint64_t>(high - low) + 1u; }
};

// A member of a structure. `initial` is its declared initial value (null
// for the type's default).
struct Member {
    std::string name;
    std::string cpp_name;
    const struct Type *type = nullptr;
    const Value *initial = nullptr;
};

// A value of an enumeration.
struct Enumerator {
    std::string name;
    int64_t value = 0;
};

struct Type {
    TypeKind kind = TypeKind::Elementary;
    // The IEC name: INT, STRING[80], the declared name of a derived type, or
    // a spelled-out name for an anonymous one (ARRAY[0..3] OF INT).
    std::string name;
    // The C++ name of a derived type's record (structures, long strings,
    // references); empty for the others.
    std::string cpp_name;
    // The declaration of a named derived type (file and offset; invalid for
    // the elementary and anonymous types).
    uint32_t decl_file = 0xFFFFFFFFu;
    uint32_t decl_offset = 0;
    // Declared in a --library file: its record exists already (hand-written);
    // only its layout is checked.
    bool library = false;

    // Elementary: the type table's row.
    Elementary elementary = Elementary::BOOL;
    TalvaneTypeClass value_class = TYPE_CLASS_BOOL;
    uint32_t base_code = 0;   // the variable table's base code
    uint32_t value_size = 0;  // bytes of the value alone (elementary types)

    // String: the maximum number of characters (the default STRING too).
    uint32_t length = 0;

    // Array: the element type and the dimensions, outermost first.
    const Type *element = nullptr;
    std::vector<Dimension> dimensions;

    // Struct: the members in storage order.
    std::vector<Member> members;

    // Enum: the values in declaration order, the default's index, and the
    // integer type that holds a value.
    std::vector<Enumerator> enumerators;
    size_t default_enumerator = 0;

    // Subrange, Alias, Reference, Enum: the underlying type (the target of
    // a reference, the base of a subrange or enumeration, the aliased type);
    // String: the default STRING, whose cell holds a STRING[n] of up to the
    // default length (null for a longer one).
    const Type *base = nullptr;
    int64_t low = 0, high = 0;  // Subrange bounds, included

    // Alias and derived types with a declared initial value (TYPE X : INT := 5).
    const Value *initial = nullptr;

    // FunctionBlock, Program, Function: the POU.
    const Pou *pou = nullptr;

    // Reference: the untyped address that ADR() gives (its target reads as
    // BYTE), which any REF_TO takes without a warning.
    bool address = false;

    // The type with aliases and subranges stripped (subranges keep their
    // base's operations): what the checker compares.
    const Type *resolved() const;

    bool is_elementary() const { return resolved()->kind == TypeKind::Elementary; }
    bool is(Elementary e) const {
        const Type *r = resolved();
        return r->kind == TypeKind::Elementary && r->elementary == e;
    }
    TalvaneTypeClass type_class() const { return resolved()->value_class; }
    bool is_bool() const { return is(Elementary::BOOL); }
    // SINT..ULINT (not the bit strings).
    bool is_integer() const;
    bool is_signed() const;
    // BYTE, WORD, DWORD, LWORD (BOOL is ANY_BIT too: see is_any_bit).
    bool is_bit_string() const;
    bool is_any_bit() const { return is_bool() || is_bit_string(); }
    bool is_real() const { return resolved()->kind == TypeKind::Elementary && type_class() == TYPE_CLASS_REAL; }
    bool is_numeric() const { return is_integer() || is_real(); }
    bool is_string() const {
        const Type *r = resolved();
        return r->kind == TypeKind::String || (r->kind == TypeKind::Elementary && r->elementary == Elementary::STRING);
    }
    bool is_time() const { return is(Elementary::TIME); }
    // DATE, TOD, DT.
    bool is_date() const { return resolved()->kind == TypeKind::Elementary && type_class() == TYPE_CLASS_DATE; }
    bool is_block() const { return resolved()->kind == TypeKind::FunctionBlock; }
    bool is_array() const { return resolved()->kind == TypeKind::Array; }
    bool is_struct() const { return resolved()->kind == TypeKind::Struct; }
    bool is_enum() const { return resolved()->kind == TypeKind::Enum; }
    bool is_reference() const { return resolved()->kind == TypeKind::Reference; }
    // One cell: an elementary type, a string, an enumeration or a reference
    // (and aliases and subranges of these); every one but a reference is an
    // entry of the variable table.
    bool is_scalar() const;
    // Bits of an integer or bit string (1 for BOOL, 0 for anything else).
    uint32_t bit_width() const;
    // The range of an integer type, a subrange or an enumeration's holder.
    int64_t min_signed() const;
    uint64_t max_unsigned() const;
};

// Every type of one compilation. The elementary types exist from the start;
// derived ones are made by the resolver and live as long as the table.
class TypeTable {
public:
    TypeTable();
    TypeTable(const TypeTable &) = delete;
    TypeTable &operator=(const TypeTable &) = delete;

    const Type *elementary(Elementary e) const { return elementary_[static_cast<size_t>(e)]; }
    // The elementary type named `name` (any case), or nullptr.
    const Type *elementary_named(const std::string &name) const;
    // STRING[length]; the default STRING for the default length.
    const Type *string(uint32_t length);
    const Type *reference_to(const Type *target);
    // The type of ADR(x): an address of no particular type.
    const Type *address() const { return address_; }
    // Every STRING[n] other than the default made so far (their records).
    const std::vector<const Type *> &strings() const { return strings_; }
    // A new derived type, owned by the table.
    Type *make(TypeKind kind, std::string name);

    // The runtime's default STRING length (characters).
    static constexpr uint32_t kDefaultStringLength = STRING_BODY_SIZE;
    // The longest STRING[n] accepted.
    static constexpr uint32_t kMaxStringLength = 65535;

private:
    std::vector<std::unique_ptr<Type>> owned_;
    const Type *elementary_[kElementaryCount] = {};
    std::vector<const Type *> strings_;     // STRING[n] made so far
    std::vector<const Type *> references_;  // REF_TO made so far
    const Type *address_ = nullptr;
};

}  // namespace talvane::compiler
