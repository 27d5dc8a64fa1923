// Packed storage sizes and the C++ types of variables (see layout.h).
#include "compiler/layout.h"

namespace talvane::compiler {

// Builds an expression without outer parentheses, so a caller that puts it inside a product must
// add them. A zero byte part is dropped when there are pointers: {0, 1} gives "sizeof(void *)",
// while {0, 0} gives "0".
std::string StorageSize::cpp() const {
    if (pointers == 0) return std::to_string(bytes);
    std::string p = pointers == 1 ? "sizeof(void *)" : std::to_string(pointers) + " * sizeof(void *)";
    return bytes == 0 ? p : std::to_string(bytes) + " + " + p;
}

std::string cell_type_name(const Type *elementary) {
    std::string n = elementary->resolved()->name;
    std::string out;
    for (size_t i = 0; i < n.size(); ++i) {
        char c = n[i];
        // Only A to Z after the first character are lowered; digits and underscores pass through.
        // "LREAL" becomes "Lreal", then "LrealCell".
        out += (i > 0 && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out + "Cell";
}

std::string value_type_name(const Type *elementary) { return "IEC_" + elementary->resolved()->name; }

std::string long_string_value_name(const Type *t) { return "String" + std::to_string(t->resolved()->length) + "__"; }

const Type *cell_holder(const Type *scalar) {
    const Type *r = scalar->resolved();
    if (r->kind == TypeKind::Enum) return r->base->resolved();
    // A string type without a base is its own holder, so the null check lets it fall through to
    // the final return.
    if (r->kind == TypeKind::String && r->base != nullptr) return r->base;
    return r;
}

uint64_t element_count(const Type *t) {
    const Type *r = t->resolved();
    if (r->kind != TypeKind::Array) return 1;
    uint64_t n = 1;
    // Multiplies this array's own dimensions; the recursion then brings in nested arrays, so 3
    // elements that are each an array of 2 count as 6.
    for (const Dimension &d : r->dimensions) n *= d.count();
    return n * element_count(r->element);
}

std::string cpp_storage_type(const Type *t) {
    const Type *r = t->resolved();
    switch (r->kind) {
        case TypeKind::Elementary: return cell_type_name(r);
        case TypeKind::String: return r->length <= TypeTable::kDefaultStringLength ? "StringCell" : r->cpp_name;
        case TypeKind::Enum: return cell_type_name(r->base);
        // Recurses to the innermost element type. The count is not part of this name;
        // cpp_declaration appends it.
        case TypeKind::Array: return cpp_storage_type(r->element);
        case TypeKind::Reference: return "TalvaneRefCell";
        case TypeKind::Struct: return r->cpp_name;
        case TypeKind::FunctionBlock:
        case TypeKind::Program:
        case TypeKind::Function: return r->pou->cpp_name;
        case TypeKind::Subrange:
        case TypeKind::Alias: break;
    }
    return r->cpp_name;
}

std::string cpp_declaration(const Variable &v) {
    std::string type = cpp_storage_type(v.type);
    // Tested before the array case, so an in-out array is declared as a bare pointer to its
    // element type, with no element count.
    if (v.section == Section::InOut) return type + " *" + v.cpp_name;
    if (v.type->is_array()) return type + " " + v.cpp_name + "[" + std::to_string(element_count(v.type)) + "]";
    return type + " " + v.cpp_name;
}

StorageSize storage_size(const Type *t) {
    const Type *r = t->resolved();
    switch (r->kind) {
        // The extra byte is the flags byte: a 2-byte value takes 3 bytes, with no padding.
        case TypeKind::Elementary: return {r->value_size + 1u, 0};
        case TypeKind::String:
            // A long string: its length (two bytes), its characters and a NUL
            // after them, then the flags byte.
            if (r->length > TypeTable::kDefaultStringLength) return {2u + r->length + 1u + 1u, 0};
            // The declared length plays no part here, which keeps the size in step with the
            // StringCell that cpp_storage_type picks under the same length test.
            return {STRING_VALUE_SIZE + 1u, 0};
        case TypeKind::Enum: return storage_size(r->base);
        // element_count(r) already includes nested arrays, and so does the element's own size. The
        // division leaves just this array's dimensions: for 3 arrays of 2 cells, 6 / 2 = 3 times
        // the 2-cell inner size, not 6 times.
        case TypeKind::Array: return storage_size(r->element).times(element_count(r) / element_count(r->element));
        case TypeKind::Struct: {
            StorageSize s;
            for (const Member &m : r->members) s += storage_size(m.type);
            return s;
        }
        // TalvaneRefCell: the object's address, five 32-bit words, the
        // depth (16 bits), the layout byte, then the flags byte.
        case TypeKind::Reference: return {5u * 4u + 2u + 1u + 1u, 1};
        case TypeKind::FunctionBlock:
        // A nested instance takes its whole record, including the one-byte minimum that
        // record_size gives an empty one.
        case TypeKind::Program: return record_size(*r->pou);
        case TypeKind::Function:
        case TypeKind::Subrange:
        case TypeKind::Alias: break;
    }
    return {};
}

StorageSize view_size(const Type *t) {
    const Type *r = t->resolved();
    switch (r->kind) {
        case TypeKind::Elementary:
            // An elementary STRING is sized from its length plus the NUL, not from value_size as
            // the other elementary types are.
            if (r->elementary == Elementary::STRING) return {r->length + 1u, 0};
            return {r->value_size, 0};
        case TypeKind::String: return {r->length + 1u, 0};
        case TypeKind::Enum: return view_size(r->base);
        case TypeKind::Array: return view_size(r->element).times(element_count(r) / element_count(r->element));
        case TypeKind::Struct: {
            StorageSize s;
            for (const Member &m : r->members) s += view_size(m.type);
            return s;
        }
        case TypeKind::Reference: return {0, 1};
        case TypeKind::FunctionBlock:
        case TypeKind::Program: {
            // Summed here and not through record_size, because the view leaves out flags bytes and
            // gives a block without variables a size of 0, not 1.
            StorageSize s;
            for (const auto &v : r->pou->variables) {
                if (!in_record(*v)) continue;
                s += v->section == Section::InOut ? StorageSize{0, 1} : view_size(v->type);
            }
            return s;
        }
        case TypeKind::Function:
        case TypeKind::Subrange:
        case TypeKind::Alias: break;
    }
    return {};
}

bool in_record(const Variable &v) {
    // The null test must come first, as the owner's kind is read right after it. A variable with
    // no owner belongs to no record.
    if (v.owner == nullptr || v.owner->kind == PouKind::Function) return false;
    return v.section != Section::External;
}

StorageSize variable_size(const Variable &v) {
    // The type is ignored: an in-out array or structure still takes one pointer, matching
    // cpp_declaration.
    if (v.section == Section::InOut) return {0, 1};
    return storage_size(v.type);
}

StorageSize record_size(const Pou &p) {
    StorageSize s;
    for (const auto &v : p.variables) {
        if (in_record(*v)) s += variable_size(*v);
    }
    // A record without variables holds one unused byte (C has no empty
    // struct; C++ gives one a size of 1 anyway).
    if (s.bytes == 0 && s.pointers == 0) s.bytes = 1;
    return s;
}

namespace {

// Compares before adding, since an unsigned sum would wrap and look small.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
// The zero test guards the division. With a = 2^33 and b = 2^31 the limit is 2^33 - 1, so the
// result is UINT64_MAX where the plain product would wrap to 0.
uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

}  // namespace

uint64_t cell_count(const Type *t) {
    const Type *r = t->resolved();
    switch (r->kind) {
        case TypeKind::Elementary:
        case TypeKind::Enum: return 1;
        // A long string adds no entries, so a structure of one INT and one long string counts 1.
        case TypeKind::String: return r->length <= TypeTable::kDefaultStringLength ? 1 : 0;
        case TypeKind::Array: return saturating_mul(element_count(r) / element_count(r->element), cell_count(r->element));
        case TypeKind::Struct: {
            uint64_t n = 0;
            for (const Member &m : r->members) n = saturating_add(n, cell_count(m.type));
            return n;
        }
        case TypeKind::FunctionBlock:
        case TypeKind::Program: {
            uint64_t n = 0;
            for (const auto &v : r->pou->variables) {
                // An in-out is skipped because its cells are in the caller's storage.
                if (in_record(*v) && v->section != Section::InOut) n = saturating_add(n, cell_count(v->type));
            }
            return n;
        }
        // References end up here and give no entries.
        default: return 0;
    }
}

// Walks arrays, structures and records itself so that their totals go through the saturating
// helpers; StorageSize adds and multiplies without such a check.
uint64_t storage_bytes(const Type *t) {
    const Type *r = t->resolved();
    switch (r->kind) {
        case TypeKind::Array: return saturating_mul(element_count(r) / element_count(r->element), storage_bytes(r->element));
        case TypeKind::Struct: {
            uint64_t n = 0;
            for (const Member &m : r->members) n = saturating_add(n, storage_bytes(m.type));
            return n;
        }
        case TypeKind::FunctionBlock:
        case TypeKind::Program: {
            // Starting at 1 covers the byte of an empty record; a record with variables is counted
            // one byte over its packed size.
            uint64_t n = 1;
            for (const auto &v : r->pou->variables) {
                if (!in_record(*v)) continue;
                n = saturating_add(n, v->section == Section::InOut ? 8u : storage_bytes(v->type));
            }
            return n;
        }
        default: {
            StorageSize s = storage_size(r);
            // A reference, for example, comes to 24 + 8 * 1 = 32 bytes.
            return s.bytes + 8u * s.pointers;
        }
    }
}

}  // namespace talvane::compiler
