// Record layout: what C++ type holds a variable of each type, and the
// packed size of every type's storage, for the records the header declares
// and the layout checks the tables assert.
//
// Every variable is stored as cells (value, then the flags byte), packed:
// an elementary variable is one cell; an enumeration the cell of its
// holder type; an array its elements' storage one after the other, the last
// index fastest, flattened to one C array; a structure its members' storage
// in order; a block instance its record. A VAR_IN_OUT is a pointer to the
// caller's storage, and a REF_TO a TalvaneRefCell (talvane/reference.h).
// A STRING[n] of up to the default length is held as a default STRING cell
// (its string functions keep n): one cell layout for every short string, so
// the variable table and the debugger see an ordinary STRING entry.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/model.h"

namespace talvane::compiler {

// A size that may hold pointers, whose width the target decides:
// bytes + pointers * sizeof(void *).
struct StorageSize {
    uint64_t bytes = 0;
    uint64_t pointers = 0;
    StorageSize &operator+=(const StorageSize &o) {
        bytes += o.bytes;
        pointers += o.pointers;
        return *this;
    }
    StorageSize times(uint64_t n) const { return {bytes * n, pointers * n}; }
    // As C++: "48", "9 + 2 * sizeof(void *)".
    std::string cpp() const;
};

// The cell record of an elementary type: BoolCell, LrealCell, TodCell.
std::string cell_type_name(const Type *elementary);
// The value type of an elementary type: IEC_BOOL, IEC_TIME.
std::string value_type_name(const Type *elementary);
// The C++ name of a long string's value record (String250__): a STRING[n]
// longer than the default.
std::string long_string_value_name(const Type *t);
// The elementary type whose cell holds a scalar type's values (the holder of
// an enumeration, the base of a subrange or alias, STRING for STRING[n]).
const Type *cell_holder(const Type *scalar);

// The C++ type of one stored element of `t` (for an array, of its element).
std::string cpp_storage_type(const Type *t);
// A member or variable declaration of `name` with type `t`: `IntCell X`,
// `IntCell A[12]`, `IntCell *P` for an in-out.
std::string cpp_declaration(const Variable &v);
// Elements of an array (all dimensions), 1 for anything else.
uint64_t element_count(const Type *t);

// SIZEOF(x) for an x of type `t`: the bytes of its values laid out one
// after the other, as a program walking it by byte references sees them
// (no flags bytes): an elementary type's width, a STRING[n]'s n + 1 (its
// characters and a NUL), an array's elements, a structure's members, a
// block's variables (a reference or in-out one pointer each). References
// walk this view (talvane/sdk/references.h).
StorageSize view_size(const Type *t);

// The packed size of one variable of type `t`.
StorageSize storage_size(const Type *t);
// The size a variable takes in its POU's record (pointers for in-outs).
StorageSize variable_size(const Variable &v);
// A variable stored in its POU's record (every one but a function's own,
// VAR_EXTERNAL, whose storage is the global's).
bool in_record(const Variable &v);
// The packed size of a POU's record.
StorageSize record_size(const Pou &p);
// The entries a variable of type `t` gives the variable table (saturating
// at UINT64_MAX).
uint64_t cell_count(const Type *t);
// About the bytes a variable of type `t` takes (pointers counted as 8),
// saturating at UINT64_MAX: for the limit on an application's size.
uint64_t storage_bytes(const Type *t);

}  // namespace talvane::compiler
