// Tokens of Structured Text, as the lexer hands them to the parser.
//
// The keyword list is the standard's reserved words that the grammar needs;
// type names (INT, TIME, TON ...) and the words other dialects reserve are
// identifiers, so a program may use them as names where the standard lets
// it. STRING and WSTRING are keywords because `STRING[n]` has syntax of
// its own. The words that have a meaning in one place only (RESOURCE, ON,
// TASK and WITH in a configuration, R_EDGE and F_EDGE after an input's
// type, PERSISTENT and INIT_ORDER in a POU's header) are read there as
// identifiers spelt so: libraries written for other tools name variables
// ON or TASK, and nothing is ambiguous.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/ast.h"
#include "compiler/source.h"

namespace talvane::compiler {

// X(enumerator, spelling)
#define TALVANE_ST_KEYWORDS(X)                                      \
    X(kw_program, "PROGRAM")                                        \
    X(kw_end_program, "END_PROGRAM")                                \
    X(kw_function, "FUNCTION")                                      \
    X(kw_end_function, "END_FUNCTION")                              \
    X(kw_function_block, "FUNCTION_BLOCK")                          \
    X(kw_end_function_block, "END_FUNCTION_BLOCK")                  \
    X(kw_var, "VAR")                                                \
    X(kw_var_input, "VAR_INPUT")                                    \
    X(kw_var_output, "VAR_OUTPUT")                                  \
    X(kw_var_in_out, "VAR_IN_OUT")                                  \
    X(kw_var_temp, "VAR_TEMP")                                      \
    X(kw_var_global, "VAR_GLOBAL")                                  \
    X(kw_var_external, "VAR_EXTERNAL")                              \
    X(kw_var_access, "VAR_ACCESS")                                  \
    X(kw_var_config, "VAR_CONFIG")                                  \
    X(kw_end_var, "END_VAR")                                        \
    X(kw_constant, "CONSTANT")                                      \
    X(kw_retain, "RETAIN")                                          \
    X(kw_non_retain, "NON_RETAIN")                                  \
    X(kw_at, "AT")                                                  \
    X(kw_type, "TYPE")                                              \
    X(kw_end_type, "END_TYPE")                                      \
    X(kw_struct, "STRUCT")                                          \
    X(kw_end_struct, "END_STRUCT")                                  \
    X(kw_array, "ARRAY")                                            \
    X(kw_of, "OF")                                                  \
    X(kw_string, "STRING")                                          \
    X(kw_wstring, "WSTRING")                                        \
    X(kw_ref_to, "REF_TO")                                          \
    X(kw_configuration, "CONFIGURATION")                            \
    X(kw_end_configuration, "END_CONFIGURATION")                    \
    X(kw_end_resource, "END_RESOURCE")                              \
    X(kw_if, "IF")                                                  \
    X(kw_then, "THEN")                                              \
    X(kw_elsif, "ELSIF")                                            \
    X(kw_else, "ELSE")                                              \
    X(kw_end_if, "END_IF")                                          \
    X(kw_case, "CASE")                                              \
    X(kw_end_case, "END_CASE")                                      \
    X(kw_for, "FOR")                                                \
    X(kw_to, "TO")                                                  \
    X(kw_by, "BY")                                                  \
    X(kw_do, "DO")                                                  \
    X(kw_end_for, "END_FOR")                                        \
    X(kw_while, "WHILE")                                            \
    X(kw_end_while, "END_WHILE")                                    \
    X(kw_repeat, "REPEAT")                                          \
    X(kw_until, "UNTIL")                                            \
    X(kw_end_repeat, "END_REPEAT")                                  \
    X(kw_exit, "EXIT")                                              \
    X(kw_continue, "CONTINUE")                                      \
    X(kw_return, "RETURN")                                          \
    X(kw_and, "AND")                                                \
    X(kw_or, "OR")                                                  \
    X(kw_xor, "XOR")                                                \
    X(kw_not, "NOT")                                                \
    X(kw_mod, "MOD")                                                \
    X(kw_true, "TRUE")                                              \
    X(kw_false, "FALSE")                                            \
    X(kw_null, "NULL")

enum class Tok : std::uint8_t {
    eof,
    ident,
    integer,       // magnitude (also based: 16#FF)
    real,          // real
    string,        // bytes
    wstring,       // wide
    time_literal,  // T#, TIME#, D#, TOD#, DT# and their long forms: time_kind, nanoseconds, is_long, negative
    type_prefix,   // `INT#` of INT#5: text is the type name; the value is the next token
    location,      // %IX0.0: location
    // punctuation
    assign,        // :=
    out_assign,    // =>
    plus, minus, star, slash, power,  // + - * / **
    eq, ne, lt, gt, le, ge,           // = <> < > <= >=
    amp,           // &
    lparen, rparen, lbracket, rbracket,
    comma, semicolon, colon, dot, dotdot, caret, hash,
#define TALVANE_ST_KEYWORD_ENUM(name, spelling) name,
    TALVANE_ST_KEYWORDS(TALVANE_ST_KEYWORD_ENUM)
#undef TALVANE_ST_KEYWORD_ENUM
};

struct Token {
    Tok kind = Tok::eof;
    Pos pos;
    std::uint32_t end = 0;   // offset just past the token
    std::string_view text;   // the spelling in the source

    // Decoded values (see Tok)
    std::uint64_t magnitude = 0;
    double real = 0.0;
    std::int64_t nanoseconds = 0;
    ast::LiteralKind time_kind = ast::LiteralKind::duration;
    bool is_long = false;
    bool negative = false;
    std::string bytes;
    std::u16string wide;
    ast::Location location;
};

// How a token kind is named in messages: `':='`, `identifier`, `END_IF`.
const char *token_name(Tok kind);

bool is_keyword(Tok kind);

}  // namespace talvane::compiler
