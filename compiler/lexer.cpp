// The lexer: comments, pragmas, words, numbers, strings, durations, dates
// and direct locations, read in one pass (see lexer.h).
#include "compiler/lexer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace talvane::compiler {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Covers every base up to 16 at once. The 99 for anything else is larger than any base in use, so
// callers need only the one test 'value < base', and the '\0' that peek() gives past the end fails
// it too.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = to_upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = to_upper(c);
    return out;
}

// Built on the first call and shared by all lexers after that. The entries come from the same
// macro list that token_name() expands. read_word() looks up the upper-cased word, so a spelling
// must be in capitals to be found.
const std::unordered_map<std::string, Tok> &keywords() {
    static const std::unordered_map<std::string, Tok> table = {
#define TALVANE_ST_KEYWORD_ENTRY(name, spelling) {spelling, Tok::name},
        TALVANE_ST_KEYWORDS(TALVANE_ST_KEYWORD_ENTRY)
#undef TALVANE_ST_KEYWORD_ENTRY
    };
    return table;
}

// The prefixes of duration, date and time-of-day literals, whose values
// have a syntax of their own (T#1h2m, D#2024-01-31, TOD#12:00:00).
struct TimePrefix {
    const char *name;
    ast::LiteralKind kind;
    // Set for the spellings that begin with L. read_word() copies it to the token; the value
    // itself is decoded the same way for both.
    bool is_long;
};
// read_word() compares the whole upper-cased word with each name, so the order of the rows does
// not matter even though T is also the start of TIME and TOD.
constexpr TimePrefix kTimePrefixes[] = {
    {"T", ast::LiteralKind::duration, false},
    {"TIME", ast::LiteralKind::duration, false},
    {"LT", ast::LiteralKind::duration, true},
    {"LTIME", ast::LiteralKind::duration, true},
    {"D", ast::LiteralKind::date, false},
    {"DATE", ast::LiteralKind::date, false},
    {"LD", ast::LiteralKind::date, true},
    {"LDATE", ast::LiteralKind::date, true},
    {"TOD", ast::LiteralKind::time_of_day, false},
    {"TIME_OF_DAY", ast::LiteralKind::time_of_day, false},
    {"LTOD", ast::LiteralKind::time_of_day, true},
    {"LTIME_OF_DAY", ast::LiteralKind::time_of_day, true},
    {"DT", ast::LiteralKind::date_and_time, false},
    {"DATE_AND_TIME", ast::LiteralKind::date_and_time, false},
    {"LDT", ast::LiteralKind::date_and_time, true},
    {"LDATE_AND_TIME", ast::LiteralKind::date_and_time, true},
};

// Every time value is counted in nanoseconds in a signed 64-bit integer. One day is 86400000000000
// of them, so about 106751 days fit on either side of zero.
constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kDay = 86400 * kSecond;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counts January and February as part of the year before, so a leap day falls at the very end
    // of the counted year and the month formula below needs no leap case.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down by 399 first to get the
    // floor. That keeps yoe in 0 to 399 and its cast to unsigned valid.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: 1 January gives (153 * 10 + 2) / 5 + 1 - 1 = 306. For
    // 1970-01-01, y is 1969, era 4 and yoe 369, so doe is 135080 and the result is 584388 + 135080
    // - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// m must be 1 to 12, since it indexes the table unchecked; the date reader tests the month before
// it calls this.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Codes from 0x10000 up need two units: 0x1F600 becomes 0xF600 after the subtraction, then 0xD83D
// and 0xDE00. Smaller codes go in as they are, surrogate values included, so a pair written as two
// hex escapes in a wide string comes out as that pair.
void append_utf16(std::u16string &out, std::uint32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

}  // namespace

// Whether a byte starts no token at all.
bool Lexer::stray(char c) {
    if (is_letter(c) || is_digit(c)) return false;
    switch (c) {
    case '\'': case '"': case '%': case ':': case '=': case '<': case '>': case '*': case '.':
    case '+': case '-': case '/': case '&': case '(': case ')': case '[': case ']': case ',':
    case ';': case '^': case '#':
        return false;
    default:
        return true;
    }
}

// Gives the wording for messages: punctuation is quoted, token classes are described, and a
// keyword shows its spelling from the macro list.
const char *token_name(Tok kind) {
    switch (kind) {
    case Tok::eof: return "end of file";
    case Tok::ident: return "identifier";
    case Tok::integer: return "integer";
    case Tok::real: return "real number";
    case Tok::string: return "string";
    case Tok::wstring: return "wide string";
    case Tok::time_literal: return "time literal";
    case Tok::type_prefix: return "typed literal";
    case Tok::location: return "direct location";
    case Tok::assign: return "':='";
    case Tok::out_assign: return "'=>'";
    case Tok::plus: return "'+'";
    case Tok::minus: return "'-'";
    case Tok::star: return "'*'";
    case Tok::slash: return "'/'";
    case Tok::power: return "'**'";
    case Tok::eq: return "'='";
    case Tok::ne: return "'<>'";
    case Tok::lt: return "'<'";
    case Tok::gt: return "'>'";
    case Tok::le: return "'<='";
    case Tok::ge: return "'>='";
    case Tok::amp: return "'&'";
    case Tok::lparen: return "'('";
    case Tok::rparen: return "')'";
    case Tok::lbracket: return "'['";
    case Tok::rbracket: return "']'";
    case Tok::comma: return "','";
    case Tok::semicolon: return "';'";
    case Tok::colon: return "':'";
    case Tok::dot: return "'.'";
    case Tok::dotdot: return "'..'";
    case Tok::caret: return "'^'";
    case Tok::hash: return "'#'";
#define TALVANE_ST_KEYWORD_NAME(name, spelling) \
    case Tok::name: return spelling;
        TALVANE_ST_KEYWORDS(TALVANE_ST_KEYWORD_NAME)
#undef TALVANE_ST_KEYWORD_NAME
    }
    return "token";
}

// Depends on the order of the enum: kw_program has to be the first keyword, and any kind placed
// after it counts as a keyword as well.
bool is_keyword(Tok kind) { return kind >= Tok::kw_program; }

// text_ is a view and owns nothing, so the text behind it has to outlive the lexer.
Lexer::Lexer(const SourceManager &sources, FileId file, Diagnostics &diagnostics)
    : file_(file), text_(sources.text(file)), diag_(diagnostics) {}

// The vendor's export files say in a comment whether their comments nest:
// (* @NESTEDCOMMENTS := 'No' *) turns nesting off for the rest of the file,
// 'Yes' on again. Without it, (* *) comments nest.
void Lexer::read_comment_setting(std::string_view body) {
    // Blanks are dropped and letters raised before an exact comparison, so spacing and case are
    // free, but any further text in the comment makes it an ordinary one and leaves the setting
    // alone.
    std::string compact;
    for (char c : body)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += to_upper(c);
    if (compact == "@NESTEDCOMMENTS:='NO'") nested_comments_ = false;
    else if (compact == "@NESTEDCOMMENTS:='YES'") nested_comments_ = true;
}

// A (* *) comment (nesting when nests is true) or a /* */ one (never
// nesting), i_ at its opener.
void Lexer::skip_block_comment(bool paren, bool nests) {
    const size_t start = i_;
    const char close_last = paren ? ')' : '/';
    if (paren) {
        // Only a short comment can be the setting; look before skipping.
        const std::string_view head = text_.substr(i_ + 2, 64);
        const size_t close = head.find("*)");
        if (close != std::string_view::npos) read_comment_setting(head.substr(0, close));
    }
    // Steps over the whole opener first, so its '*' cannot also serve as the start of a closer:
    // '(*)' is still an open comment.
    i_ += 2;
    int depth = 1;
    while (i_ < text_.size()) {
        // With nesting, '(* a (* b *) c *)' goes to depth 2 and back and ends at the second
        // closer. Without it depth stays 1, so the first closer ends the comment.
        if (nests && peek() == '(' && peek(1) == '*') {
            ++depth;
            i_ += 2;
        } else if (peek() == '*' && peek(1) == close_last) {
            i_ += 2;
            if (--depth == 0) return;
        } else {
            ++i_;
        }
    }
    // Reached only when the text runs out. The error points at the opener, and with i_ at the end
    // the next token is the end of file.
    diag_.error(here(start), paren ? "unterminated comment: '(*' without '*)'" : "unterminated comment: '/*' without '*/'");
}

void Lexer::skip_pragma() {
    const size_t start = i_;
    while (i_ < text_.size() && peek() != '}') ++i_;
    if (i_ >= text_.size()) {
        diag_.error(here(start), "unterminated pragma: '{' without '}'");
        return;
    }
    ++i_;
    diag_.warning(here(start), "pragma ignored");
}

void Lexer::skip_space_and_comments() {
    while (i_ < text_.size()) {
        const char c = peek();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i_;
        } else if (c == '(' && peek(1) == '*') {
            skip_block_comment(true, nested_comments_);
        } else if (c == '/' && peek(1) == '*') {
            skip_block_comment(false, false);
        } else if (c == '/' && peek(1) == '/') {
            while (i_ < text_.size() && peek() != '\n') ++i_;
        } else if (c == '{') {
            skip_pragma();
        } else {
            return;
        }
    }
}

Token Lexer::next() {
    // A stray byte is reported and skipped here, in a loop: a long run of
    // them must not recurse.
    while (true) {
        skip_space_and_comments();
        if (i_ >= text_.size() || !stray(peek())) break;
        const auto u = static_cast<unsigned char>(peek());
        char shown[48];
        // Only printable ASCII is shown as a character. Other bytes appear in hex, one message per
        // byte, so a two-byte UTF-8 letter outside strings and comments is reported twice.
        if (u >= 0x21 && u < 0x7F)
            std::snprintf(shown, sizeof shown, "unexpected character '%c'", peek());
        else
            std::snprintf(shown, sizeof shown, "unexpected byte 0x%02X", u);
        diag_.error(here(i_), shown);
        ++i_;
    }
    Token t;
    t.pos = here(i_);
    const size_t start = i_;
    // i_ is left where it is, so a further call arrives here again.
    if (i_ >= text_.size()) {
        t.kind = Tok::eof;
        t.end = static_cast<std::uint32_t>(i_);
        return t;
    }
    const char c = peek();
    // Each two-character operator is tested before its one-character prefix; otherwise ':=' would
    // come out as a colon and an equals sign.
    auto punct = [&](Tok kind, size_t length) {
        t.kind = kind;
        i_ += length;
    };
    if (is_letter(c)) {
        read_word(t);
    } else if (is_digit(c)) {
        read_number(t);
    } else if (c == '\'' || c == '"') {
        read_string(t, c);
    } else if (c == '%') {
        read_location(t);
    } else {
        switch (c) {
        case ':': peek(1) == '=' ? punct(Tok::assign, 2) : punct(Tok::colon, 1); break;
        case '=': peek(1) == '>' ? punct(Tok::out_assign, 2) : punct(Tok::eq, 1); break;
        case '<':
            if (peek(1) == '>') punct(Tok::ne, 2);
            else if (peek(1) == '=') punct(Tok::le, 2);
            else punct(Tok::lt, 1);
            break;
        case '>': peek(1) == '=' ? punct(Tok::ge, 2) : punct(Tok::gt, 1); break;
        case '*': peek(1) == '*' ? punct(Tok::power, 2) : punct(Tok::star, 1); break;
        case '.': peek(1) == '.' ? punct(Tok::dotdot, 2) : punct(Tok::dot, 1); break;
        case '+': punct(Tok::plus, 1); break;
        case '-': punct(Tok::minus, 1); break;
        case '/': punct(Tok::slash, 1); break;
        case '&': punct(Tok::amp, 1); break;
        case '(': punct(Tok::lparen, 1); break;
        case ')': punct(Tok::rparen, 1); break;
        case '[': punct(Tok::lbracket, 1); break;
        case ']': punct(Tok::rbracket, 1); break;
        case ',': punct(Tok::comma, 1); break;
        case ';': punct(Tok::semicolon, 1); break;
        case '^': punct(Tok::caret, 1); break;
        case '#': punct(Tok::hash, 1); break;
        default: break;  // stray() took every other byte
        }
    }
    t.end = static_cast<std::uint32_t>(i_);
    // The slice holds the token exactly as written, with case, quotes and underscores kept;
    // decoded values are in the other fields.
    t.text = text_.substr(start, i_ - start);
    return t;
}

void Lexer::read_word(Token &t) {
    const size_t start = i_;
    while (i_ < text_.size() && (is_letter(peek()) || is_digit(peek()))) ++i_;
    // Only this copy is raised to capitals, for the prefix and keyword lookups, so 'if' and 'IF'
    // give the same kind while the token's text keeps its case.
    const std::string word = upper(text_.substr(start, i_ - start));
    // The '#' must follow the word directly. After a blank, the word is an ordinary word and the
    // '#' a token by itself. This test comes before the keyword lookup, so a keyword right before
    // '#' is a prefix too.
    if (peek() == '#') {
        // A typed literal: the duration and date families are read whole
        // here, any other prefix (INT#, DWORD#, COLOR#) becomes a token of
        // its own and the parser reads the value after it.
        for (const TimePrefix &p : kTimePrefixes) {
            if (word == p.name) {
                t.kind = Tok::time_literal;
                t.time_kind = p.kind;
                t.is_long = p.is_long;
                ++i_;
                read_time_literal(t, i_, p.kind);
                return;
            }
        }
        t.kind = Tok::type_prefix;
        // The prefix as written, without the '#', which is consumed but belongs to t.text.
        t.bytes = text_.substr(start, i_ - start);
        ++i_;
        return;
    }
    const auto &table = keywords();
    const auto it = table.find(word);
    t.kind = it == table.end() ? Tok::ident : it->second;
}

// Digits of the given base with single underscores between them; false
// when there was none.
bool Lexer::read_digits(std::uint64_t &value, unsigned base, bool &overflow) {
    value = 0;
    bool any = false;
    while (i_ < text_.size()) {
        const char c = peek();
        // An underscore is taken only between two digits valid in this base. In '1__2' or '1_'
        // reading stops at the first underscore and leaves it to the caller.
        if (c == '_' && any && static_cast<unsigned>(digit_value(peek(1))) < base) {
            ++i_;
            continue;
        }
        const unsigned d = static_cast<unsigned>(digit_value(c));
        if (d >= base) break;
        // Tests before multiplying, in a form that cannot itself overflow. In base 10 with
        // 1844674407370955161 read so far, a 5 still fits and gives the 64-bit maximum, while a 6
        // sets overflow.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / base) overflow = true;
        value = value * base + d;
        any = true;
        ++i_;
    }
    return any;
}

void Lexer::read_number(Token &t) {
    const size_t start = i_;
    bool overflow = false;
    std::uint64_t value = 0;
    read_digits(value, 10, overflow);
    if (peek() == '#') {
        // Based integer: 2#1010, 8#17, 16#FF_FF.
        if (overflow || (value != 2 && value != 8 && value != 16)) {
            diag_.error(t.pos, "integer base must be 2, 8 or 16");
            value = 16;
            overflow = false;
        }
        ++i_;
        const size_t digits_at = i_;
        if (!read_digits(t.magnitude, static_cast<unsigned>(value), overflow)) {
            diag_.error(here(digits_at), "expected digits of base " + std::to_string(value) + " after '#'");
        }
        // A digit too big for the base right after the digits (2#102).
        if (static_cast<unsigned>(digit_value(peek())) < 16) {
            diag_.error(here(i_), std::string("digit '") + peek() + "' is not valid in base " + std::to_string(value));
            while (static_cast<unsigned>(digit_value(peek())) < 16 || peek() == '_') ++i_;
        }
        t.kind = Tok::integer;
    } else {
        // A dot belongs to the number only when a digit follows. That keeps 1..10 as integer, '..'
        // and integer.
        const bool fraction = peek() == '.' && is_digit(peek(1));
        if (fraction) {
            ++i_;
            std::uint64_t ignored = 0;
            bool ignored_overflow = false;
            read_digits(ignored, 10, ignored_overflow);
        }
        // Without a digit after the E, or after its sign, the E is not part of the number and
        // starts the next word.
        const bool exponent = (peek() == 'E' || peek() == 'e') &&
                              (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))));
        if (exponent) {
            // Passes the E together with the sign or first digit that the test above has already
            // seen. A one-digit exponent leaves nothing for read_digits(), so its result is not
            // checked.
            i_ += 2;
            std::uint64_t ignored = 0;
            bool ignored_overflow = false;
            read_digits(ignored, 10, ignored_overflow);
        }
        if (fraction || exponent) {
            // The value is parsed again from the text, because from_chars accepts no underscores.
            // Overflow of the integer part does not matter here: a real returns before the integer
            // check at the end.
            std::string clean;
            for (char c : text_.substr(start, i_ - start))
                if (c != '_') clean += c;
            const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), t.real);
            if (r.ec != std::errc() || !std::isfinite(t.real)) {
                diag_.error(t.pos, "real literal out of range");
                t.real = 0;
            }
            t.kind = Tok::real;
            return;
        }
        t.kind = Tok::integer;
        t.magnitude = value;
    }
    // Shared by plain and based integers. The magnitude is unsigned; a minus sign in front is a
    // separate token.
    if (overflow) {
        diag_.error(t.pos, "integer literal too large (more than 64 bits)");
        t.magnitude = 0;
    }
}

void Lexer::read_string(Token &t, char quote) {
    const bool wide = quote == '"';
    t.kind = wide ? Tok::wstring : Tok::string;
    ++i_;
    // Looks at all the digits before moving i_, so a failed escape consumes none of them. Past the
    // end of the text peek() gives '\0', which fails as a digit.
    auto hex_escape = [&](size_t count, std::uint32_t &code) {
        code = 0;
        for (size_t k = 0; k < count; ++k) {
            const int d = digit_value(peek(k));
            if (d >= 16) return false;
            code = code * 16 + static_cast<std::uint32_t>(d);
        }
        i_ += count;
        return true;
    };
    while (true) {
        // A string may not span lines. The line end is left unread, so lexing resumes there and
        // the token keeps the characters decoded so far.
        if (i_ >= text_.size() || peek() == '\n' || peek() == '\r') {
            diag_.error(t.pos, std::string("unterminated string: missing closing ") + (wide ? "'\"'" : "\"'\""));
            return;
        }
        const char c = peek();
        if (c == quote) {
            ++i_;
            return;
        }
        if (c == '$') {
            const size_t at = i_;
            ++i_;
            const char e = to_upper(peek());
            std::uint32_t code = 0;
            // The letter escapes cannot be confused with hex ones, as L, N, P, R and T are not hex
            // digits. $0A in a plain string gives one byte, $00E9 in a wide one gives one 16-bit
            // unit.
            switch (e) {
            case '$': code = '$'; ++i_; break;
            case '\'': code = '\''; ++i_; break;
            case '"': code = '"'; ++i_; break;
            case 'L': code = '\n'; ++i_; break;
            case 'N': code = '\n'; ++i_; break;
            case 'P': code = '\f'; ++i_; break;
            case 'R': code = '\r'; ++i_; break;
            case 'T': code = '\t'; ++i_; break;
            default:
                if (!hex_escape(wide ? 4 : 2, code)) {
                    diag_.error(here(at), wide ? "unknown escape in wide string: expected $$, $\", $L, $N, $P, $R, $T or $ and four hex digits"
                                                : "unknown escape in string: expected $$, $', $L, $N, $P, $R, $T or $ and two hex digits");
                    // Only the '$' has been consumed, so the next round reads what follows as
                    // ordinary text: '$q' reports an error and adds a q.
                    continue;
                }
            }
            if (wide) append_utf16(t.wide, code);
            else t.bytes.push_back(static_cast<char>(code));
            continue;
        }
        // Plain strings copy source bytes undecoded, so a two-byte UTF-8 letter takes two places
        // in t.bytes.
        if (!wide) {
            t.bytes.push_back(c);
            ++i_;
            continue;
        }
        // A wide string's characters come as UTF-8; a byte that does not
        // start a valid sequence stands for itself.
        const auto u = static_cast<unsigned char>(c);
        // The lead byte gives the length, and 0 marks one that cannot start a sequence. For the
        // bytes C3 A9, length is 2, code starts as 3, and the loop makes it (3 << 6) | 0x29 =
        // 0xE9.
        size_t length = u < 0x80 ? 1 : u >= 0xC2 && u <= 0xDF ? 2 : u >= 0xE0 && u <= 0xEF ? 3 : u >= 0xF0 && u <= 0xF4 ? 4 : 0;
        std::uint32_t code = length == 1 ? u : length == 2 ? (u & 0x1Fu) : length == 3 ? (u & 0x0Fu) : (u & 0x07u);
        for (size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(peek(k));
            if ((b & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (b & 0x3Fu);
        }
        // The fallback takes exactly one byte, so the loop always moves on: a lone byte 0xE9
        // becomes the unit 0x00E9. A sequence cut off by the end of the text lands here too,
        // because '\0' is no continuation byte.
        if (length == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            code = u;
            length = 1;
        }
        append_utf16(t.wide, code);
        i_ += length;
    }
}

// The value after T#, D#, TOD# or DT# (prefix_end: just after the '#').
void Lexer::read_time_literal(Token &t, size_t prefix_end, ast::LiteralKind kind) {
    // Reports at the start of the value, whichever part was wrong. It returns nothing, so callers
    // can write 'return fail(...)' to leave the method.
    auto fail = [&](const std::string &message) {
        diag_.error(here(prefix_end), message);
        // Skip the rest of the literal so the parser does not trip on it.
        while (is_letter(peek()) || is_digit(peek()) || peek() == '.' || peek() == ':' ||
               (peek() == '-' && is_digit(peek(1))))
            ++i_;
        t.nanoseconds = 0;
    };
    auto number = [&](std::uint64_t &value) {
        bool overflow = false;
        const bool any = read_digits(value, 10, overflow);
        return any && !overflow;
    };
    // Seconds with an optional fraction, as nanoseconds.
    auto seconds_fraction = [&](std::int64_t &ns) {
        ns = 0;
        if (peek() != '.' || !is_digit(peek(1))) return;
        ++i_;
        // The first digit is worth 100000000 ns and each further one a tenth of that, so .25 gives
        // 250000000. After nine digits scale is 0, and further digits are consumed without effect.
        std::int64_t scale = kSecond / 10;
        while (is_digit(peek())) {
            ns += (peek() - '0') * scale;
            scale /= 10;
            ++i_;
        }
    };
    auto time_of_day = [&](std::int64_t &ns) {
        std::uint64_t h = 0, m = 0, s = 0;
        if (!number(h) || peek() != ':') return false;
        ++i_;
        if (!number(m)) return false;
        // Seconds may be left out, so 12:30 is accepted.
        if (peek() == ':') {
            ++i_;
            if (!number(s)) return false;
        }
        std::int64_t fraction = 0;
        seconds_fraction(fraction);
        // Checked before the arithmetic, so the product stays below one day and cannot overflow.
        // 12:30:15.5 gives 45015 s, or 45015500000000 ns.
        if (h > 23 || m > 59 || s > 59) return false;
        ns = static_cast<std::int64_t>((h * 3600 + m * 60 + s)) * kSecond + fraction;
        return true;
    };
    auto date = [&](std::int64_t &days) {
        std::uint64_t y = 0, m = 0, d = 0;
        if (!number(y) || peek() != '-') return false;
        ++i_;
        if (!number(m) || peek() != '-') return false;
        ++i_;
        if (!number(d)) return false;
        // The order matters: year and month are tested first, so the casts lose nothing and
        // days_in_month() is never called with a month outside its table.
        if (y < 1678 || y > 2262 || m < 1 || m > 12 || d < 1 || d > days_in_month(static_cast<std::int64_t>(y), static_cast<unsigned>(m)))
            return false;
        days = days_from_civil(static_cast<std::int64_t>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));
        // Nanoseconds since 1970 in 64 bits reach from 1677-09-21 to
        // 2262-04-11.
        return days > std::numeric_limits<std::int64_t>::min() / kDay + 1 &&
               days < std::numeric_limits<std::int64_t>::max() / kDay;
    };

    // The date and time-of-day kinds finish inside the switch; a duration falls out of it to the
    // code below.
    switch (kind) {
    case ast::LiteralKind::date: {
        std::int64_t days = 0;
        if (!date(days)) return fail("invalid date: expected YYYY-MM-DD with a valid day (1678-01-01 to 2262-04-10)");
        t.nanoseconds = days * kDay;
        return;
    }
    case ast::LiteralKind::time_of_day: {
        if (!time_of_day(t.nanoseconds)) return fail("invalid time of day: expected HH:MM:SS[.fff] below 24:00:00");
        return;
    }
    case ast::LiteralKind::date_and_time: {
        std::int64_t days = 0, ns = 0;
        if (!date(days) || peek() != '-') return fail("invalid date and time: expected YYYY-MM-DD-HH:MM:SS[.fff] (1678-01-01 to 2262-04-10)");
        ++i_;
        if (!time_of_day(ns)) return fail("invalid date and time: expected YYYY-MM-DD-HH:MM:SS[.fff] (1678-01-01 to 2262-04-10)");
        // 2262-04-11 is the last day that fits in 64-bit nanoseconds.
        if (days >= (std::numeric_limits<std::int64_t>::max() - ns) / kDay)
            return fail("date and time out of range (1678-01-01 to 2262-04-10)");
        t.nanoseconds = days * kDay + ns;
        return;
    }
    default: break;
    }

    // A duration: [+|-] then number-unit pairs, d h m s ms us ns, each
    // number with an optional fraction, underscores between the pairs.
    if (peek() == '-' || peek() == '+') {
        t.negative = peek() == '-';
        ++i_;
    }
    long double total = 0;
    bool any = false;
    // Pairs are simply added up: T#1h30m gives 5400 s. Units may come in any order and may repeat.
    while (is_digit(peek())) {
        std::uint64_t whole = 0;
        if (!number(whole)) return fail("duration out of range");
        long double value = static_cast<long double>(whole);
        if (peek() == '.' && is_digit(peek(1))) {
            ++i_;
            long double scale = 0.1L;
            while (is_digit(peek())) {
                value += (peek() - '0') * scale;
                scale /= 10;
                ++i_;
            }
        }
        // is_letter() accepts underscores, so they are excluded here; otherwise the unit in
        // T#1h_30m would be 'h_'. Taking all the letters before comparing keeps 'ms' from being
        // read as minutes.
        const size_t unit_at = i_;
        while (is_letter(peek()) && peek() != '_') ++i_;
        const std::string unit = upper(text_.substr(unit_at, i_ - unit_at));
        long double ns_per_unit = 0;
        if (unit == "D") ns_per_unit = static_cast<long double>(kDay);
        else if (unit == "H") ns_per_unit = 3600.0L * kSecond;
        else if (unit == "M") ns_per_unit = 60.0L * kSecond;
        else if (unit == "S") ns_per_unit = kSecond;
        else if (unit == "MS") ns_per_unit = 1e6L;
        else if (unit == "US") ns_per_unit = 1e3L;
        else if (unit == "NS") ns_per_unit = 1;
        else if (unit.empty()) return fail("duration needs a unit after the number: d, h, m, s, ms, us or ns");
        else return fail("unknown duration unit '" + unit + "': expected d, h, m, s, ms, us or ns");
        total += value * ns_per_unit;
        any = true;
        // Taken only when another pair follows. Any other underscore ends the literal and is left
        // for the next token.
        if (peek() == '_' && is_digit(peek(1))) ++i_;
    }
    if (!any) return fail("expected a duration after '#', such as T#1h2m3s or T#1.5s");
    if (total > static_cast<long double>(std::numeric_limits<std::int64_t>::max()))
        return fail("duration out of range (more than 106751 days)");
    // Rounds to the nearest nanosecond, because decimal fractions such as 0.1 are not exact in
    // binary and cutting off could lose one. The sign goes on last, so T#-5s ends as -5000000000
    // with negative set.
    t.nanoseconds = static_cast<std::int64_t>(std::llround(total));
    if (t.negative) t.nanoseconds = -t.nanoseconds;
}

void Lexer::read_location(Token &t) {
    t.kind = Tok::location;
    ast::Location &l = t.location;
    l.pos = t.pos;
    const size_t start = i_;
    ++i_;
    const char area = to_upper(peek());
    // The digit is required, so %X3 is a partial access with size X and address 3. An index that
    // does not fit in 32 bits becomes 0xFFFFFFFF.
    if ((area == 'X' || area == 'B' || area == 'W' || area == 'D' || area == 'L') && is_digit(peek(1))) {
        // The partial access of `v.%X3` (bit 3 of v): area 0, the size and
        // one number.
        l.size = area;
        ++i_;
        std::uint64_t n = 0;
        bool overflow = false;
        read_digits(n, 10, overflow);
        l.address.push_back(overflow || n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n));
        l.text = upper(text_.substr(start, i_ - start));
        return;
    }
    // Only the '%' has been consumed at this point, so whatever follows it is lexed as further
    // tokens. The token stays a location, with M as its area.
    if (area != 'I' && area != 'Q' && area != 'M') {
        diag_.error(t.pos, "invalid direct location: expected %I, %Q or %M");
        l.area = 'M';
        return;
    }
    l.area = area;
    ++i_;
    const char size = to_upper(peek());
    // The size letter is optional; without one l.size keeps its initial value.
    if (size == 'X' || size == 'B' || size == 'W' || size == 'D' || size == 'L') {
        l.size = size;
        ++i_;
    }
    // A '*' stands in place of the address, as in %IX*, and leaves the address list empty.
    if (peek() == '*') {
        l.partial = true;
        ++i_;
    } else if (!is_digit(peek())) {
        diag_.error(t.pos, "invalid direct location: expected an address after the area and size, such as %IX0.0");
    } else {
        while (true) {
            std::uint64_t part = 0;
            bool overflow = false;
            read_digits(part, 10, overflow);
            // A part that is too large is reported and replaced by 0, so the address keeps its
            // number of parts. %IX1.2 gives the parts 1 and 2.
            if (overflow || part > 0xFFFFFFFFu) {
                diag_.error(t.pos, "direct location address too large");
                part = 0;
            }
            l.address.push_back(static_cast<std::uint32_t>(part));
            // The dot is consumed only when another part follows it.
            if (peek() == '.' && is_digit(peek(1))) ++i_;
            else break;
        }
    }
    // Stored in capitals, so %ix0.0 and %IX0.0 have the same text.
    l.text = upper(text_.substr(start, i_ - start));
}

// The end-of-file token is kept as the last element, so the result is never empty and a reader can
// stop on it.
std::vector<Token> lex_all(const SourceManager &sources, FileId file, Diagnostics &diagnostics) {
    Lexer lexer(sources, file, diagnostics);
    std::vector<Token> tokens;
    while (true) {
        tokens.push_back(lexer.next());
        if (tokens.back().kind == Tok::eof) break;
    }
    return tokens;
}

}  // namespace talvane::compiler
