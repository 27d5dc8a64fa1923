// The semantic types: the elementary ones made from the runtime's type
// table, their predicates, and the table that owns every type.
#include "compiler/types.h"

#include "compiler/model.h"

namespace talvane::compiler {

// Answers questions about a type's class, width and range, and creates the types of a compilation.
// The queries strip aliases and subranges through resolved, which stops at one whose base is null;
// a subrange's own bounds are read before stripping. TypeTable owns what make creates. Because
// types are compared by address, string and reference_to search their earlier results before
// making a new one.
const Type *Type::resolved() const {
    const Type *t = this;
    while ((t->kind == TypeKind::Alias || t->kind == TypeKind::Subrange) && t->base != nullptr) t = t->base;
    return t;
}

bool Type::is_integer() const {
    const Type *r = resolved();
    if (r->kind != TypeKind::Elementary) return false;
    if (r->value_class == TYPE_CLASS_SIGNED) return true;
    // The unsigned class alone does not decide it, as bit strings can carry it too; they are ruled
    // out by name.
    if (r->value_class != TYPE_CLASS_UNSIGNED) return false;
    return !is_bit_string();
}

bool Type::is_signed() const {
    const Type *r = resolved();
    return r->kind == TypeKind::Elementary && r->value_class == TYPE_CLASS_SIGNED;
}

bool Type::is_bit_string() const {
    const Type *r = resolved();
    if (r->kind != TypeKind::Elementary) return false;
    switch (r->elementary) {
        case Elementary::BYTE:
        case Elementary::WORD:
        case Elementary::DWORD:
        case Elementary::LWORD: return true;
        default: return false;
    }
}

bool Type::is_scalar() const {
    const Type *r = resolved();
    return r->kind == TypeKind::Elementary || r->kind == TypeKind::String || r->kind == TypeKind::Enum ||
           r->kind == TypeKind::Reference;
}

uint32_t Type::bit_width() const {
    const Type *r = resolved();
    // An enumeration is as wide as the integer that holds it, although is_integer is false for it.
    if (r->kind == TypeKind::Enum && r->base != nullptr) return r->base->bit_width();
    if (r->kind != TypeKind::Elementary) return 0;
    if (r->elementary == Elementary::BOOL) return 1;
    if (r->value_class != TYPE_CLASS_SIGNED && r->value_class != TYPE_CLASS_UNSIGNED) return 0;
    return 8 * r->value_size;
}

int64_t Type::min_signed() const {
    if (kind == TypeKind::Subrange) return low;
    const Type *r = resolved();
    if (r->kind == TypeKind::Enum && r->base != nullptr) return r->base->min_signed();
    if (!r->is_signed()) return 0;
    uint32_t bits = r->bit_width();
    // INT has 16 bits, giving -(1 << 15) = -32768. For 64 bits the positive power does not fit
    // int64_t, hence the named constant.
    return bits >= 64 ? INT64_MIN : -(int64_t{1} << (bits - 1));
}

uint64_t Type::max_unsigned() const {
    if (kind == TypeKind::Subrange) return static_cast<uint64_t>(high);
    const Type *r = resolved();
    if (r->kind == TypeKind::Enum && r->base != nullptr) return r->base->max_unsigned();
    uint32_t bits = r->bit_width();
    // Types without a width stop here; otherwise the signed branch could shift by bits - 1 with
    // bits at 0.
    if (bits == 0) return 0;
    if (r->is_signed()) return (uint64_t{1} << (bits - 1)) - 1u;
    // Shifting a 64-bit value by 64 is undefined, so the full width is handled apart. BYTE gives
    // (1 << 8) - 1 = 255.
    return bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1u;
}

TypeTable::TypeTable() {
// Each row is stored at its base code, which is also its Elementary value, so elementary() is
// plain indexing.
#define TALVANE_COMPILER_ROW(code, iec_name, size, class_)          \
    {                                                              \
        Type *t = make(TypeKind::Elementary, #iec_name);           \
        t->elementary = Elementary::iec_name;                      \
        t->value_class = TYPE_CLASS_##class_;                      \
        t->base_code = (code);                                     \
        t->value_size = (size);                                    \
        if (t->value_class == TYPE_CLASS_STRING) t->length = kDefaultStringLength; \
        elementary_[(code)] = t;                                   \
    }
    TALVANE_TYPE_MAP(TALVANE_COMPILER_ROW)
#undef TALVANE_COMPILER_ROW
    Type *address = make(TypeKind::Reference, "ADR result");
    // Needs the rows above, as BYTE's slot is null until then. The address type is not entered in
    // references_, so reference_to(BYTE) yields a different type.
    address->base = elementary(Elementary::BYTE);
    address->address = true;
    address->cpp_name = "TalvaneRefCell";
    address_ = address;
}

const Type *TypeTable::elementary_named(const std::string &name) const {
    std::string u = upper(name);
    for (const Type *t : elementary_) {
        if (t->name == u) return t;
    }
    return nullptr;
}

const Type *TypeTable::string(uint32_t length) {
    // STRING and STRING[n] with the default length must be the same object to compare equal.
    if (length == kDefaultStringLength) return elementary(Elementary::STRING);
    for (const Type *t : strings_) {
        if (t->length == length) return t;
    }
    Type *t = make(TypeKind::String, "STRING[" + std::to_string(length) + "]");
    t->length = length;
    // The record of a long one's cell (an expression's type too: a long
    // constant's).
    t->cpp_name = "String" + std::to_string(length) + "Cell__";
    t->value_class = TYPE_CLASS_STRING;
    t->base_code = TYPE_BASE_STRING;
    // A string up to the default length is held in a default STRING cell;
    // a longer one has a record of its own and a long string code.
    if (length <= kDefaultStringLength) {
        t->base = elementary(Elementary::STRING);
    } else {
        // Replaces the plain string code set above, and base stays null because no default STRING
        // cell can hold the value.
        t->base_code = TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, length);
        t->value_size = LONG_STRING_VALUE_SIZE(length);
    }
    strings_.push_back(t);
    return t;
}

const Type *TypeTable::reference_to(const Type *target) {
    for (const Type *t : references_) {
        // Targets are matched by address, so references to an alias and to its base type are
        // distinct types.
        if (t->base == target) return t;
    }
    Type *t = make(TypeKind::Reference, "REF_TO " + target->name);
    t->base = target;
    references_.push_back(t);
    return t;
}

// Each type has its own allocation, so pointers to it survive the growth of owned_. No lookup is
// done: two calls with one name make two types.
Type *TypeTable::make(TypeKind kind, std::string name) {
    owned_.push_back(std::make_unique<Type>());
    Type *t = owned_.back().get();
    t->kind = kind;
    t->name = std::move(name);
    return t;
}

}  // namespace talvane::compiler
