// User names to C++ identifiers: the reserved words and symbols a name may
// not be, and the mangling of those that are (see names.h).
#include "compiler/names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace talvane::compiler {

namespace {

// C and C++ keywords and alternative tokens, the identifiers with a special
// meaning, the macros and types that the generated code's headers (the C and
// C++ standard headers they include among them) or the compilers define,
// and the symbols every generated application defines. Compared exactly:
// C++ is case-sensitive, so `Class` is not `class`. Sorted for the binary
// search.
const char *const kReserved[] = {
    "BoolCell", "ByteCell", "CHAR_BIT", "DEBUG_FLAG", "DateCell", "DintCell", "DtCell", "DwordCell", "EOF",
    "FALSE", "FORCE_FLAG", "INT16_MAX", "INT16_MIN", "INT32_MAX", "INT32_MIN", "INT64_MAX", "INT64_MIN",
    "INT8_MAX", "INT8_MIN", "IntCell", "LE_TIME", "LintCell", "LrealCell", "LwordCell", "NULL", "OUTPUT_FLAG",
    "RETAIN_FLAG", "RealCell", "SET_VAR", "STRING_BODY_SIZE", "STRING_VALUE_SIZE", "SintCell", "StringCell",
    "StringValue", "TRUE", "TimeB", "TimeCell", "TimeSpec", "TodCell", "UINT16_MAX", "UINT32_MAX", "UINT64_MAX",
    "UINT8_MAX", "UdintCell", "UintCell", "UlintCell", "UsintCell", "VarDescriptor", "WIN32", "WordCell",
    "alignas", "alignof", "and", "and_eq", "asm", "assert", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "cell_flags", "char", "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return",
    "co_yield", "common_ticktime__", "compl", "concept", "config", "const", "const_cast", "consteval",
    "constexpr", "constinit", "continue", "data__", "dbgvardsc", "dbgvardsc_count", "debug_buffer",
    "debug_buffer_capacity", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else",
    "empty_string", "enum", "errno", "explicit", "export", "extern", "false", "final", "float", "for", "friend",
    "goto", "greatest_tick_count__", "i386", "if", "import", "init_var", "inline", "int", "int16_t", "int32_t",
    "int64_t", "int8_t", "is_forced", "linux", "long", "main", "memcpy", "memset", "module", "mutable",
    "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "offsetof", "operator", "or", "or_eq",
    "override", "private", "protected", "ptrdiff_t", "public", "register", "reinterpret_cast", "requires",
    "restrict", "retain", "return", "same_text", "short", "signed", "size_t", "sizeof", "static",
    "static_assert", "static_cast", "std", "stderr", "stdin", "stdout", "string_value", "struct", "switch",
    "talvane", "template", "this", "thread_local", "throw", "tick", "time_add", "time_le", "time_literal",
    "time_normalise", "time_sub", "true", "try", "typedef", "typeid", "typename", "uint16_t", "uint32_t",
    "uint64_t", "uint8_t", "uintptr_t", "union", "unix", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
};

// Prefixes of the headers' own macros, enumerators and types.
const char *const kReservedPrefixes[] = {"IEC_", "TALVANE_", "TYPE_", "__"};

bool reserved(const std::string &name) {
    auto less = [](const char *a, const char *b) { return std::strcmp(a, b) < 0; };
    if (std::binary_search(std::begin(kReserved), std::end(kReserved), name.c_str(), less)) return true;
    for (const char *prefix : kReservedPrefixes) {
        if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

bool plain_identifier(const std::string &name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(name[0])) return false;
    for (size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        if (c == '_') {
            if (name[i - 1] == '_' || i + 1 == name.size()) return false;
        } else if (!letter(c) && !digit(c)) {
            return false;
        }
    }
    return true;
}

// tv<digits>_ at the start: the mangled form.
bool mangled_form(const std::string &name) {
    if (name.size() < 4 || name[0] != 't' || name[1] != 'v') return false;
    size_t i = 2;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    return i > 2 && i < name.size() && name[i] == '_';
}

}  // namespace

bool passes_unchanged(const std::string &name) {
    return plain_identifier(name) && !reserved(name) && !mangled_form(name);
}

std::string cpp_identifier(const std::string &name) {
    if (passes_unchanged(name)) return name;
    // An IEC identifier is letters, digits and underscores, so the mangled
    // form is a valid C++ identifier too.
    return "tv" + std::to_string(name.size()) + "_" + name;
}

}  // namespace talvane::compiler
