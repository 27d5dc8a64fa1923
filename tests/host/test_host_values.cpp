// Values: what --force accepts for each type, and how values are shown.
#include <gtest/gtest.h>

#include <cstring>

#include "host/values.h"

using namespace host;

namespace {

// Builds a names-file entry without a file. The size comes from the code and not from the name, so
// a test can pair a name with a code that disagrees and see how the host takes it. It sets no
// labels.
VarEntry entry(const char *type, uint32_t code) {
    VarEntry e;
    e.index = 0;
    e.path = "RES0.INSTANCE0.X";
    e.iec_type = type;
    e.type_code = code;
    e.size = type_size_of_code(code);
    return e;
}

// What one parse gave: the bytes matter when ok is true, the error when it is false.
struct Parsed {
    bool ok;
    std::vector<uint8_t> bytes;
    std::string error;
};

// Starts from empty bytes and an empty error on each call, so nothing carries over from one text
// to the next.
Parsed parse(const VarEntry &e, const std::string &text) {
    Parsed p;
    p.ok = parse_value(e, text, &p.bytes, &p.error);
    return p;
}

// The low size bytes of value, lowest first: le(0x0102, 2) is {0x02, 0x01}. The size must not
// exceed 8, since a shift of a 64-bit value by 64 or more is undefined.
std::vector<uint8_t> le(uint64_t value, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

}  // namespace

TEST(ForceValues, Bool) {
    VarEntry b = entry("BOOL", 15);
    for (const char *text : {"TRUE", "true", "1", "BOOL#TRUE"}) EXPECT_EQ(parse(b, text).bytes, le(1, 1)) << text;
    for (const char *text : {"FALSE", "False", "0"}) EXPECT_EQ(parse(b, text).bytes, le(0, 1)) << text;
    // Matching ignores case but nothing else: a trailing space or a leading zero is enough to
    // refuse the text.
    for (const char *text : {"", "yes", "2", "TRUE ", "01"}) {
        Parsed p = parse(b, text);
        EXPECT_FALSE(p.ok) << text;
        EXPECT_NE(p.error.find("is not TRUE, FALSE, 1 or 0"), std::string::npos) << p.error;
    }
}

TEST(ForceValues, IntegersWithinTheirRange) {
    struct Case {
        const char *type;
        uint32_t code;
        const char *text;
        bool ok;
        // The bits expected in the value, so negative numbers are given in two's complement: -3 as
        // a SINT is 256 - 3 = 0xFD. Unused when ok is false.
        uint64_t pattern;
    };
    // Decimal numbers are held to the type's signed or unsigned range, while a based one only has
    // to fit its width: 128 is refused for a SINT, yet 16#FF gives the bits 0xFF, which is -1. An
    // underscore must stand alone between digits. The ULINT rows sit on both sides of the 64-bit
    // limit, where a careless accumulator would wrap to 0.
    const Case cases[] = {
        {"SINT", 2, "-128", true, 0x80},      {"SINT", 2, "127", true, 0x7F},
        {"SINT", 2, "+5", true, 5},           {"SINT", 2, "128", false, 0},
        {"SINT", 2, "-129", false, 0},        {"SINT", 2, "16#FF", true, 0xFF},
        {"SINT", 2, "16#100", false, 0},      {"SINT", 2, "2#1010", true, 10},
        {"SINT", 2, "8#17", true, 15},        {"SINT", 2, "1_0", true, 10},
        {"SINT", 2, "1__0", false, 0},        {"SINT", 2, "_1", false, 0},
        {"SINT", 2, "SINT#-3", true, 0xFD},   {"SINT", 2, "3#1", false, 0},
        {"SINT", 2, "abc", false, 0},         {"SINT", 2, "", false, 0},
        {"SINT", 2, "1.5", false, 0},         {"UINT", 7, "65535", true, 0xFFFF},
        {"UINT", 7, "65536", false, 0},       {"UINT", 7, "-1", false, 0},
        {"UINT", 7, "-0", true, 0},           {"DINT", 4, "-2147483648", true, 0x80000000},
        {"DINT", 4, "2147483648", false, 0},  {"LINT", 5, "-9223372036854775808", true, 0x8000000000000000},
        {"ULINT", 9, "18446744073709551615", true, UINT64_MAX},
        {"ULINT", 9, "18446744073709551616", false, 0},
    };
    for (const Case &c : cases) {
        VarEntry e = entry(c.type, c.code);
        Parsed p = parse(e, c.text);
        EXPECT_EQ(p.ok, c.ok) << c.type << " " << c.text << ": " << p.error;
        // Bytes are compared only where a value was expected and given; a wrong verdict is already
        // reported above.
        if (c.ok && p.ok) {
            EXPECT_EQ(p.bytes, le(c.pattern, e.size)) << c.type << " " << c.text;
        }
    }
    Parsed p = parse(entry("SINT", 2), "300");
    EXPECT_NE(p.error.find("300 is outside -128..127"), std::string::npos) << p.error;
}

// An enumeration's value reads as a label (any case, or qualified by a type
// name) or as a number of its integer type, and shows as its label; a value
// no label has shows as the number.
TEST(EnumerationValues, LabelsReadAndShow) {
    VarEntry e = entry("INT", 3);
    // RUN and AGAIN share the value 10 to show which one is printed. Fault is stored as the bits
    // 0xFFFF, the INT -1, so the number -1 and the label read to the same bytes.
    e.labels = std::make_shared<const EnumLabels>(EnumLabels{{"IDLE", 0}, {"RUN", 10}, {"AGAIN", 10}, {"Fault", 0xFFFF}});
    struct Case {
        const char *text;
        bool ok;
        uint64_t pattern;
    };
    // A prefix before # may be a type name such as STATE or INT, but after a base such as 16# only
    // digits count, so 16#RUN is not looked up as a label.
    const Case cases[] = {
        {"RUN", true, 10},     {"run", true, 10},      {"STATE#Fault", true, 0xFFFF}, {"AGAIN", true, 10},
        {"7", true, 7},        {"-1", true, 0xFFFF},   {"16#A", true, 10},            {"INT#3", true, 3},
        {"WALK", false, 0},    {"RUN ", false, 0},     {"16#RUN", false, 0},          {"", false, 0},
    };
    for (const Case &c : cases) {
        Parsed p = parse(e, c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text << ": " << p.error;
        if (c.ok && p.ok) {
            EXPECT_EQ(p.bytes, le(c.pattern, 2)) << c.text;
        }
    }
    Parsed refused = parse(e, "WALK");
    // The refusal lists the labels in table order, including the second name of a shared value.
    EXPECT_NE(refused.error.find("or one of its labels IDLE, RUN, AGAIN, Fault)"), std::string::npos) << refused.error;
    const ValueType type = value_type_of(e);
    // The type holds a plain pointer into the labels that the entry owns, so the entry must
    // outlive any type taken from it.
    ASSERT_EQ(type.labels, e.labels.get());
    // The vector from le lives until the end of this full expression, long enough for format_value
    // to read it and return its own string.
    EXPECT_EQ(format_value(type, le(10, 2).data(), 2), "RUN") << "the first label of a value names it";
    EXPECT_EQ(format_value(type, le(0xFFFF, 2).data(), 2), "Fault");
    EXPECT_EQ(format_value(type, le(0, 2).data(), 2), "IDLE");
    EXPECT_EQ(format_value(type, le(7, 2).data(), 2), "7");
    // One byte is too few for a two-byte INT, so no label or number is made up from it.
    EXPECT_EQ(format_value(type, le(7, 2).data(), 1), "?");
    // What is shown must read back to the same bits, by label for 0, 10 and 0xFFFF and by number
    // for 7.
    for (uint64_t pattern : {0u, 7u, 10u, 0xFFFFu}) {
        std::string shown = format_value(type, le(pattern, 2).data(), 2);
        EXPECT_EQ(parse(e, shown).bytes, le(pattern, 2)) << shown;
    }
    // Labels belong to integers only: a names file never gives them to
    // another type, and the host ignores them there.
    VarEntry b = entry("BOOL", 15);
    // The labels are shared and constant, so a second entry can point to the same ones.
    b.labels = e.labels;
    EXPECT_EQ(value_type_of(b).labels, nullptr);
}

TEST(ForceValues, Reals) {
    VarEntry r = entry("REAL", 0);
    Parsed p = parse(r, "1.5");
    ASSERT_TRUE(p.ok) << p.error;
    float f;
    // Copying the bytes avoids reading a float through a byte pointer, which alignment and
    // aliasing rules do not allow.
    memcpy(&f, p.bytes.data(), 4);
    EXPECT_EQ(f, 1.5f);
    // The largest REAL is about 3.4e38, so this would overflow to infinity.
    EXPECT_FALSE(parse(r, "1e39").ok);
    EXPECT_FALSE(parse(r, "nan(0x0)").ok) << "a NaN's mantissa is not 0";
    // A REAL has 23 mantissa bits, so 0x7FFFFF is the widest payload, and 0x800000 needs a 24th
    // bit.
    EXPECT_FALSE(parse(r, "nan(0x800000)").ok) << "nor wider than its field";
    EXPECT_FALSE(parse(r, "1.5x").ok);
    // Hexadecimal floating notation is refused, although the C library's strtof would take it.
    EXPECT_FALSE(parse(r, "0x1p3").ok);
    EXPECT_TRUE(parse(entry("LREAL", 1), "-2.5e100").ok);
}

TEST(TimeLiterals, Parse) {
    struct Case {
        const char *text;
        int32_t sec;
        int32_t nsec;
    };
    // A leading minus applies to the whole duration, so both fields turn negative: T#-1s500ms is
    // -1 s and -500000000 ns. Days to seconds add up in tv_sec: 86400 + 7200 + 180 + 4 = 93784.
    const Case good[] = {
        {"T#1s", 1, 0},
        {"T#100ms", 0, 100000000},
        {"T#1m30s", 90, 0},
        {"t#1h", 3600, 0},
        {"TIME#1.5s", 1, 500000000},
        {"T#-1s500ms", -1, -500000000},
        {"T#1d2h3m4s5ms6us7ns", 93784, 5006007},
        {"T#0s", 0, 0},
        {"T#90s", 90, 0},
        {"T#1m_30s", 90, 0},
        {"T#1_000ms", 1, 0},
        {"T#0.25ms", 0, 250000},
        {"T#2147483647s", 2147483647, 0},
    };
    for (const Case &c : good) {
        // Filled with 7s so that a field the parser leaves unset cannot pass for a parsed 0.
        TimeSpec t = {7, 7};
        std::string error;
        ASSERT_TRUE(parse_time_literal(c.text, &t, &error)) << c.text << ": " << error;
        EXPECT_EQ(t.tv_sec, c.sec) << c.text;
        EXPECT_EQ(t.tv_nsec, c.nsec) << c.text;
    }
    // Units must go from large to small without repeats, and only the last may have a fraction,
    // with a digit after the point. T#2147483650s is 3 s over the largest tv_sec, and 3000000000
    // ns do not fit the 32-bit tv_nsec either. Spaces are refused at both ends of the duration.
    const char *bad[] = {"1s",    "T#",        "T#1",     "T#1x",       "T#1s1m",          "T#1s2s",
                         "T#1.s", "T#1.5m30s", "T#-",     "T#2147483650s", "T#99999999999999d", "TIME1s",
                         "T# 1s", "T#1s "};
    for (const char *text : bad) {
        TimeSpec t;
        std::string error;
        EXPECT_FALSE(parse_time_literal(text, &t, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(TimeLiterals, FormatReadsBack) {
    struct Case {
        int32_t sec;
        int32_t nsec;
        const char *text;
    };
    // The text has one sign in front, leaves out units that are 0, and keeps T#0s for an empty
    // duration.
    const Case cases[] = {
        {90, 0, "T#1m30s"},       {0, 100000000, "T#100ms"},  {-1, -500000000, "T#-1s500ms"},
        {0, 0, "T#0s"},           {93784, 5006007, "T#1d2h3m4s5ms6us7ns"},
        {1, 1000000000, "T#2s"},  // tv_nsec may hold a whole second
    };
    for (const Case &c : cases) {
        TimeSpec t = {c.sec, c.nsec};
        EXPECT_EQ(format_time(t), c.text);
        TimeSpec back;
        std::string error;
        ASSERT_TRUE(parse_time_literal(format_time(t), &back, &error)) << error;
        // Compares total nanoseconds and not the fields, because {1, 1000000000} is printed as
        // T#2s and may come back split another way. The sums need 64 bits: 93784 s is already over
        // 93 * 10^12 ns.
        EXPECT_EQ(static_cast<int64_t>(back.tv_sec) * 1000000000 + back.tv_nsec,
                  static_cast<int64_t>(c.sec) * 1000000000 + c.nsec);
    }
}

TEST(ForceValues, TimeBytesAreSecondsThenNanoseconds) {
    Parsed p = parse(entry("TIME", 10), "T#-1s500ms");
    ASSERT_TRUE(p.ok) << p.error;
    // Seconds come first, then nanoseconds, four bytes each in two's complement, so -1 s is four
    // bytes of 0xFF.
    std::vector<uint8_t> expected = le(static_cast<uint32_t>(-1), 4);
    std::vector<uint8_t> nsec = le(static_cast<uint32_t>(-500000000), 4);
    expected.insert(expected.end(), nsec.begin(), nsec.end());
    EXPECT_EQ(p.bytes, expected);
    Parsed bad = parse(entry("TIME", 10), "1s");
    EXPECT_NE(bad.error.find("is not a TIME literal"), std::string::npos) << bad.error;
}

TEST(ForceValues, Strings) {
    VarEntry s = entry("STRING", 16);
    struct Case {
        const char *text;
        const char *body;
    };
    // Either quote may enclose the text. Inside it $ escapes the quote, the $ itself, N for a
    // newline, or two hex digits giving a byte: $41 is 'A'.
    const Case good[] = {
        {"'hello'", "hello"}, {"\"hi there\"", "hi there"}, {"''", ""},       {"'it$'s'", "it's"},
        {"'$$5'", "$5"},      {"'a$Nb'", "a\nb"},           {"'$41$42'", "AB"}, {"\"say $\"x$\"\"", "say \"x\""},
    };
    for (const Case &c : good) {
        Parsed p = parse(s, c.text);
        ASSERT_TRUE(p.ok) << c.text << ": " << p.error;
        // The value always fills the whole 127 bytes: one length byte and room for 126 characters,
        // however short the text.
        ASSERT_EQ(p.bytes.size(), 127u);
        EXPECT_EQ(p.bytes[0], strlen(c.body)) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(p.bytes.data() + 1), p.bytes[0]), c.body);
        for (size_t i = 1 + p.bytes[0]; i < 127; ++i) EXPECT_EQ(p.bytes[i], 0) << "unused bytes are zero";
    }
    // In order: no quotes, no closing quote, a bare quote inside, a $ that uses up the closing
    // quote, an unknown escape, a single hex digit, and quotes that do not match.
    for (const char *text : {"hello", "'open", "'a'b'", "'$'", "'$Q'", "'$4'", "\"mixed'"}) {
        EXPECT_FALSE(parse(s, text).ok) << text;
    }
    // 126 characters fill the value exactly; one more is refused, not cut.
    EXPECT_TRUE(parse(s, "'" + std::string(126, 'x') + "'").ok);
    Parsed too_long = parse(s, "'" + std::string(127, 'x') + "'");
    EXPECT_FALSE(too_long.ok);
    EXPECT_NE(too_long.error.find("127 characters"), std::string::npos) << too_long.error;
}

TEST(ForceValues, LongStringsTakeTheirWholeValue) {
    // STRING[300] and STRING[65535]: a 16-bit length, the characters, NUL
    // bytes up to the capacity and one after it.
    struct Case {
        uint32_t capacity;
        size_t characters;
        bool ok;
    };
    // Both sides of each limit. 65535 is also the largest number a 16-bit length can hold, so one
    // character more must be refused before its length wraps to 0.
    const Case cases[] = {{300, 0, true}, {300, 299, true}, {300, 300, true}, {300, 301, false},
                          {65535, 65535, true}, {65535, 65536, false}};
    for (const Case &c : cases) {
        VarEntry e = entry("STRING", TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, c.capacity));
        // Two length bytes, the characters and the closing NUL: 300 + 3 = 303.
        e.size = c.capacity + 3;
        ASSERT_EQ(value_type_of(e).kind, ValueKind::string);
        Parsed p = parse(e, "'" + std::string(c.characters, 'y') + "'");
        ASSERT_EQ(p.ok, c.ok) << c.capacity << " " << c.characters << ": " << p.error;
        if (!c.ok) {
            EXPECT_NE(p.error.find("holds at most " + std::to_string(c.capacity)), std::string::npos) << p.error;
            continue;
        }
        ASSERT_EQ(p.bytes.size(), c.capacity + 3u);
        // Low byte first, so 300 characters give 44 and 1, and 44 | (1 << 8) = 300.
        EXPECT_EQ(p.bytes[0] | (p.bytes[1] << 8), static_cast<int>(c.characters));
        // At full capacity this is the last byte of the value: index 302 of 303.
        EXPECT_EQ(p.bytes[2 + c.characters], 0) << "a NUL after the characters";
        EXPECT_EQ(format_value(value_type_of(e), p.bytes.data(), p.bytes.size()),
                  "'" + std::string(c.characters, 'y') + "'");
    }
    // A length field beyond the capacity (a forced value of another build)
    // reads as the capacity.
    VarEntry e = entry("STRING", TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 130));
    // 2 + 130 + 1 bytes. The last one is a 'z' where a NUL belongs, so reading even one character
    // past the capacity would show in the result.
    std::vector<uint8_t> bytes(133, 'z');
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    EXPECT_EQ(format_value(value_type_of(e), bytes.data(), bytes.size()), "'" + std::string(130, 'z') + "'");
    // Another name than STRING with a long string's code: bytes only.
    EXPECT_EQ(value_type_of(entry("WSTRING", TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 130))).kind, ValueKind::opaque);
}

TEST(ForceValues, UnknownOrMismatchedTypesAreNotForced) {
    // An IEC type the host does not read, and a type name whose size
    // disagrees with the entry's type code: both are shown as bytes only.
    EXPECT_EQ(value_type_of(entry("DATE_AND_TIME", 19)).kind, ValueKind::opaque);
    // The name DINT takes four bytes but code 15 is the one-byte BOOL, and neither of the two is
    // believed over the other.
    EXPECT_EQ(value_type_of(entry("DINT", 15)).kind, ValueKind::opaque);
    // Forcing is refused before the text matters, because an opaque type has no form to read it
    // in.
    Parsed p = parse(entry("WSTRING", 19), "'x'");
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("cannot force"), std::string::npos) << p.error;
}

TEST(ValueFormat, EachKind) {
    uint8_t t[8];
    TimeSpec ts = {1, 500000000};
    memcpy(t, &ts, 8);
    EXPECT_EQ(format_value({ValueKind::boolean, 1}, le(1, 1).data(), 1), "TRUE");
    EXPECT_EQ(format_value({ValueKind::boolean, 1}, le(0, 1).data(), 1), "FALSE");
    // 0xFB is 251, and 251 - 256 = -5.
    EXPECT_EQ(format_value({ValueKind::signed_int, 1}, le(0xFB, 1).data(), 1), "-5");
    EXPECT_EQ(format_value({ValueKind::signed_int, 4}, le(0x80000000, 4).data(), 4), "-2147483648");
    EXPECT_EQ(format_value({ValueKind::unsigned_int, 2}, le(0xFFFF, 2).data(), 2), "65535");
    EXPECT_EQ(format_value({ValueKind::time, 8}, t, 8), "T#1s500ms");
    // Opaque bytes are printed highest address first, so the stored 02 01 reads as the number
    // 16#0102.
    EXPECT_EQ(format_value({ValueKind::opaque, 2}, le(0x0102, 2).data(), 2), "16#0102");
    // The buffer may be shorter than the type's 127 bytes, as it is for a string that holds only
    // its length and characters. The quote and the newline come out escaped, so the result is a
    // literal the parser accepts.
    const uint8_t str[] = {5, 'i', 't', '\'', 's', '\n'};
    EXPECT_EQ(format_value({ValueKind::string, 127}, str, sizeof str), "'it$'s$0A'");
    // A length byte beyond the bytes present never reads past them.
    const uint8_t cut[] = {200, 'a', 'b'};
    EXPECT_EQ(format_value({ValueKind::string, 127}, cut, sizeof cut), "'ab'");
    // Three bytes of a four-byte integer give "?" rather than a number made from a part.
    EXPECT_EQ(format_value({ValueKind::signed_int, 4}, le(1, 4).data(), 3), "?");
}

TEST(ValueFormat, ReadsBackThroughTheParser) {
    struct Case {
        const char *type;
        uint32_t code;
        const char *text;
    };
    const Case cases[] = {{"BOOL", 15, "TRUE"},      {"SINT", 2, "-7"},          {"UINT", 7, "40000"},
                          {"TIME", 10, "T#1m30s"},   {"STRING", 16, "'a$'b$$c'"}, {"DINT", 4, "-123456"},
                          {"STRING", 16, "'x$0Ay'"}, {"LREAL", 1, "0.1"}};
    for (const Case &c : cases) {
        VarEntry e = entry(c.type, c.code);
        Parsed first = parse(e, c.text);
        ASSERT_TRUE(first.ok) << c.text << ": " << first.error;
        std::string shown = format_value(value_type_of(e), first.bytes.data(), first.bytes.size());
        Parsed second = parse(e, shown);
        ASSERT_TRUE(second.ok) << shown << ": " << second.error;
        // Bytes are compared, not texts, since the shown form may differ from what was typed: 0.1
        // as an LREAL is shown as 0.10000000000000001.
        EXPECT_EQ(first.bytes, second.bytes) << c.text << " -> " << shown;
    }
}

// Every value the host prints reads back: to the same bytes for every value
// in its usual form, at the edges of each type too.
struct RoundTripCase {
    const char *type;
    uint32_t code;
    uint64_t pattern;   // the value's bytes, little-endian
    const char *shown;  // how it is printed
};

// A TIME pattern has the nanoseconds in its high half and the seconds in its low half. With both
// at -2147483648 the total is two seconds and 147483648 ns beyond the smallest tv_sec, hence
// 14m10s where the seconds alone give 14m8s. Reading it back must put that excess into the
// nanoseconds again. REALs print up to 9 digits and LREALs up to 17, which is what an exact return
// takes.
const RoundTripCase kRoundTrips[] = {
    {"REAL", 0, 0x7F7FFFFF, "3.40282347e+38"},    // the largest REAL
    {"REAL", 0, 0xFF7FFFFF, "-3.40282347e+38"},
    {"REAL", 0, 0x00800000, "1.17549435e-38"},    // the smallest normal
    {"REAL", 0, 0x00000001, "1.40129846e-45"},    // the smallest subnormal
    {"REAL", 0, 0x80000000, "-0"},
    {"REAL", 0, 0x7F800000, "inf"},
    {"REAL", 0, 0xFF800000, "-inf"},
    {"REAL", 0, 0x7FC00000, "nan"},
    {"REAL", 0, 0xFFC00001, "-nan(0x400001)"},
    {"REAL", 0, 0x7F800001, "nan(0x1)"},          // a signalling NaN
    {"LREAL", 1, 0x7FEFFFFFFFFFFFFF, "1.7976931348623157e+308"},
    {"LREAL", 1, 0x0000000000000001, "4.9406564584124654e-324"},
    {"LREAL", 1, 0x3FB999999999999A, "0.10000000000000001"},
    {"LREAL", 1, 0x7FF8000000000000, "nan"},
    {"TIME", 10, 0xC4653601'80000000, "T#-24855d3h14m8s999ms999us999ns"},  // {INT32_MIN s, -999 999 999 ns}
    {"TIME", 10, 0x00000000'80000000, "T#-24855d3h14m8s"},
    {"TIME", 10, 0x3B9AC9FF'7FFFFFFF, "T#24855d3h14m7s999ms999us999ns"},
    {"TIME", 10, 0x80000000'80000000, "T#-24855d3h14m10s147ms483us648ns"},  // the fields' most negative pair
    {"TIME", 10, 0x7FFFFFFF'7FFFFFFF, "T#24855d3h14m9s147ms483us647ns"},
    {"LINT", 5, 0x8000000000000000, "-9223372036854775808"},
    {"ULINT", 9, 0xFFFFFFFFFFFFFFFF, "18446744073709551615"},
};

TEST(ValueFormat, EveryPrintedValueReadsBackToItsBytes) {
    for (const RoundTripCase &c : kRoundTrips) {
        SCOPED_TRACE(c.shown);
        VarEntry e = entry(c.type, c.code);
        // Only the low e.size bytes of the pattern are used: 4 for a REAL, 8 for the others.
        std::vector<uint8_t> bytes = le(c.pattern, e.size);
        std::string shown = format_value(value_type_of(e), bytes.data(), bytes.size());
        // EXPECT lets the read-back below run even when the text is not the one listed.
        EXPECT_EQ(shown, c.shown);
        Parsed back = parse(e, shown);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.bytes, bytes);
    }
}

// A number too small for the type is refused for REAL and LREAL alike,
// never forced as 0; a subnormal one is a value like any other.
TEST(ForceValues, TinyRealsAreRefusedOrKeptAlike) {
    struct Case {
        const char *type;
        uint32_t code;
        const char *text;
        bool ok;
    };
    // The smallest REAL above 0 is about 1.4e-45: 1e-45 rounds to it, while 1e-46 would round to 0
    // and is refused. A text whose digits are all 0, such as 0e-99, really is zero and passes
    // whatever its exponent.
    const Case cases[] = {
        {"REAL", 0, "1e-46", false},  {"REAL", 0, "-1e-50", false}, {"REAL", 0, "1e-45", true},
        {"REAL", 0, "0e-99", true},   {"REAL", 0, "0.000", true},   {"LREAL", 1, "1e-330", false},
        {"LREAL", 1, "5e-324", true}, {"LREAL", 1, "-0.0", true},
    };
    for (const Case &c : cases) {
        Parsed p = parse(entry(c.type, c.code), c.text);
        EXPECT_EQ(p.ok, c.ok) << c.type << " " << c.text << ": " << p.error;
        if (!c.ok) {
            EXPECT_NE(p.error.find("too small"), std::string::npos) << p.error;
        }
    }
}

// A refused value says which forms are accepted.
TEST(ForceValues, RefusalsSayWhatIsAccepted) {
    struct Case {
        const char *type;
        uint32_t code;
        const char *text;
        // Looked for anywhere in the message, so wording around it may change freely.
        const char *error_part;
    };
    // Each refusal quotes the text and then names the accepted forms or the limit. T#30000d is
    // 30000 * 86400 = 2592000000 s, over the 2147483647 that tv_sec can hold.
    const Case cases[] = {
        {"SINT", 2, "abc", "\"abc\" is not an integer (decimal with an optional sign, or 2#1010, 8#17, 16#FF)"},
        {"SINT", 2, "300", "300 is outside -128..127"},
        {"REAL", 0, "1.5x", "\"1.5x\" is not a number (decimal or exponent notation, inf, nan)"},
        {"BOOL", 15, "yes", "\"yes\" is not TRUE, FALSE, 1 or 0"},
        {"TIME", 10, "T#", "\"T#\" has no duration after the # (T#1s, T#100ms, T#1m30s)"},
        {"TIME", 10, "T#30000d", "\"T#30000d\" is too long for a TIME (at most T#24855d3h14m7s, about 68 years)"},
        {"TIME", 10, "1s", "\"1s\" is not a TIME literal (T#1s, T#100ms, T#1m30s)"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(entry(c.type, c.code), c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_NE(p.error.find(c.error_part), std::string::npos) << p.error;
    }
}
