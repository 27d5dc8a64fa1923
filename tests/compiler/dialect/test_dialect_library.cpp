// The library of this folder, written in the dialect of the IDE's real ST
// libraries, compiled by talvane-stc at build time into one application.
// Each case runs an instance of one of its exercising programs on a
// controlled clock and checks, as a table, the documented result of each
// function and block after a number of executions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialect.h"
#include "runtime/cycle_time.h"
#include "talvane/sdk.h"

namespace {

// The global constants size the blocks' buffers.
static_assert(sizeof(RING_BUFFER::buf) / sizeof(IntCell) == 8, "ARRAY[0..RING_SIZE - 1]");
// Dividing by the cell size counts elements rather than bytes, since a cell holds flags beside its
// value. This array starts at 1, so 32 elements mean AVG_MAX is 32.
static_assert(sizeof(MOVING_AVG::buf) / sizeof(RealCell) == 32, "ARRAY[1..AVG_MAX]");
// This array starts at 0, so it holds one element more than its upper bound: LIST_LENGTH is 63 and
// the frame has 64 bytes.
static_assert(sizeof(MODBUS_FRAME::frame) / sizeof(ByteCell) == 64, "ARRAY[0..LIST_LENGTH]");

// The length is signed here. A negative one is read as an empty string, because the cast to size_t
// would otherwise turn it into a huge count and read far past the body.
std::string text(const StringValue &s) { return std::string(s.body, static_cast<size_t>(s.len < 0 ? 0 : s.len)); }
// A long string's characters (its record: a 16-bit length and the body).
template <typename S>
std::string long_text(const S &s) {
    // The 16-bit length reaches 65535 for the longest strings and is used without a sign check,
    // unlike in text().
    return std::string(s.body, s.len);
}
std::string num(int64_t v) { return std::to_string(v); }
std::string real(double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.6g", v);
    return out;
}
// The seconds are widened to 64 bits before the multiplication, which would overflow 32 bits from
// 3 seconds on. The division drops any part of a millisecond: 1 s and 500000000 ns give 1500.
int64_t ms(TimeSpec t) { return (int64_t{t.tv_sec} * 1000000000 + t.tv_nsec) / 1000000; }
// A frame's first bytes in hex, "01 03 ...".
std::string bytes(const ByteCell *b, int n) {
    std::string out;
    char one[4];
    for (int i = 0; i < n; ++i) {
        // Braces widen the byte to the unsigned int that %X expects, and would refuse a narrowing
        // conversion. Two digits and the NUL fit in the four characters of the buffer.
        std::snprintf(one, sizeof one, "%02X", unsigned{b[i].value});
        // The blank goes before each byte but the first, so the text has none at its end. The
        // std::string on the right is what makes + join text here.
        out += (i ? " " : "") + std::string(one);
    }
    return out;
}

// The application's globals, initialised once as the configuration does
// before its first cycle.
class Globals : public ::testing::Environment {
public:
    // This also prepares the RES0__ instances and the global variables that some tests read
    // directly. They are shared by the whole test run, while a Program holds an instance of its
    // own.
    void SetUp() override { config_init__(); }
};
// The initialiser registers the environment before main starts the tests, and googletest then owns
// and deletes the object. The pointer must not be deleted here.
const ::testing::Environment *const globals = ::testing::AddGlobalTestEnvironment(new Globals);

// One instance of a program, initialised as the configuration would
// (retain FALSE), and run on a clock that advances 20 ms per execution.
template <typename P>
struct Program {
    P p{};
    void (*body)(P *);
    int executions = 0;
    // The clock's start is arbitrary but the same for each Program. It moves before the body runs,
    // so execution n sees 1000000 + 20 * n ms.
    int64_t now_ms = 1000000;
    Program(void (*init)(P *, uint8_t), void (*b)(P *)) : body(b) {
        // Clearing must come before init, which sets the initial values; the other way round it
        // would wipe them. It zeroes the flags of the cells too.
        std::memset(&p, 0, sizeof p);
        init(&p, 0);
    }
    // The argument is a total since construction, not a number of further executions: run_until(5)
    // after run_until(3) executes twice, and a total already reached does nothing.
    void run_until(int n) {
        for (; executions < n; ++executions) {
            now_ms += 20;
            // The time is split into whole seconds and the rest in nanoseconds. The first
            // execution has 1000020 ms, which gives 1000 s and 20000000 ns; the rest is at most
            // 999000000, so it fits in 32 bits.
            publish_current_time(TimeSpec{static_cast<int32_t>(now_ms / 1000), static_cast<int32_t>(now_ms % 1000) * 1000000});
            body(&p);
        }
    }
};

// A documented result: what the program's variables show after `after`
// executions, written as text.
template <typename P>
struct Row {
    int after;
    const char *what;
    // A plain function pointer, so the lambdas given here must capture nothing. Strings computed
    // in a test can go into the expected text but not into the getter.
    std::string (*get)(const P &);
    std::string expected;
};

// Runs the rows in the order given (their `after` never decreases).
template <typename P>
void check(Program<P> &prog, const std::vector<Row<P>> &rows) {
    for (const Row<P> &r : rows) {
        // Rows with the same count read the same state, as no execution happens between them. A
        // row with a smaller count than the one before it would be checked against the later
        // state, since a program cannot go back.
        prog.run_until(r.after);
        // EXPECT_EQ lets the test go on after a mismatch, so one run reports each row that
        // differs, with its label and execution count.
        EXPECT_EQ(r.get(prog.p), r.expected) << r.what << ", after " << r.after << " executions";
    }
}

TEST(DialectLibrary, StringFunctionsOfShortStrings) {
    // Two rows meet the same limit of 20 characters: 19 dots and an "x" for PAD_LEFT, and
    // "temperature = 123456" for FORMAT_VALUE, where the rest of the text is cut off.
    const std::vector<Row<T_STRINGS>> rows = {
        {1, "PAD_LEFT pads with blanks by default", [](const T_STRINGS &p) { return text(p.padded.value); }, "   abc"},
        {1, "PAD_LEFT of a number, formal call", [](const T_STRINGS &p) { return text(p.padded_zero.value); }, "00042"},
        {1, "PAD_LEFT stops at NAME_LENGTH", [](const T_STRINGS &p) { return text(p.padded_long.value); },
         std::string(19, '.') + "x"},
        {1, "PAD_LEFT with an empty fill returns early", [](const T_STRINGS &p) { return text(p.padded_none.value); },
         "abc"},
        {1, "FORMAT_VALUE with a unit", [](const T_STRINGS &p) { return text(p.formatted.value); }, "level = -12 mm"},
        {1, "FORMAT_VALUE without a unit", [](const T_STRINGS &p) { return text(p.formatted_bare.value); },
         "count = 7"},
        {1, "FORMAT_VALUE cut at the result's STRING[NAME_LENGTH]",
         [](const T_STRINGS &p) { return text(p.formatted_cut.value); }, "temperature = 123456"},
    };
    Program<T_STRINGS> prog(T_STRINGS_init__, T_STRINGS_body__);
    check(prog, rows);
}

TEST(DialectLibrary, PlainFunctionsAndTheDialectsConversions) {
    using P = T_FUNCTIONS;
    // Booleans appear as 1 and 0. FLAGS_TO_BYTE takes its first input as the lowest bit, so 1, 0,
    // 1, 1 gives 1 + 4 + 8 = 13. FACTOR_PAIR rows show the found flag first, then the factors, and
    // a prime leaves both the flag and the first factor at 0.
    const std::vector<Row<P>> rows = {
        {1, "PARITY of three bits", [](const P &p) { return num(p.par_odd.value); }, "1"},
        {1, "PARITY of two bits", [](const P &p) { return num(p.par_even.value); }, "0"},
        {1, "BIT_COUNT, RETURN once no bit is left", [](const P &p) { return num(p.bits.value); }, "9"},
        {1, "BIT_COUNT of 0", [](const P &p) { return num(p.bits_zero.value); }, "0"},
        {1, "SIGN_OF a negative", [](const P &p) { return num(p.sgn_neg.value); }, "-1"},
        {1, "SIGN_OF zero", [](const P &p) { return num(p.sgn_zero.value); }, "0"},
        {1, "SIGN_OF a positive, RETURN early", [](const P &p) { return num(p.sgn_pos.value); }, "1"},
        {1, "FACTOR_PAIR of 91: EXIT of both loops", [](const P &p) {
             return num(p.pair_found.value) + " " + num(p.pair_a.value) + "*" + num(p.pair_b.value);
         }, "1 7*13"},
        {1, "FACTOR_PAIR of a square", [](const P &p) { return num(p.square_found.value) + " " + num(p.square_a.value); },
         "1 7"},
        {1, "FACTOR_PAIR of a prime: RETURN from the loop, outputs as set",
         [](const P &p) { return num(p.prime_found.value) + " " + num(p.prime_a.value); }, "0 0"},
        {1, "SCALE_TO_BYTE: TO_BYTE rounds half away from zero", [](const P &p) { return num(p.byte_half.value); },
         "128"},
        {1, "SCALE_TO_BYTE clipped and inverted, 1 for a BOOL input",
         [](const P &p) { return num(p.byte_inv.value); }, "0"},
        {1, "FLAGS_TO_BYTE of 1, 0, 1, 1", [](const P &p) { return num(p.flags.value); }, "13"},
        {1, "1 assigned to a BOOL", [](const P &p) { return num(p.cv_lit_true.value); }, "1"},
        {1, "0 assigned to a BOOL", [](const P &p) { return num(p.cv_lit_false.value); }, "0"},
        {1, "INT_TO_BOOL(-5)", [](const P &p) { return num(p.cv_int_bool.value); }, "1"},
        {1, "BYTE_TO_BOOL(0)", [](const P &p) { return num(p.cv_byte_bool.value); }, "0"},
        {1, "BOOL_TO_INT(TRUE)", [](const P &p) { return num(p.cv_bool_int.value); }, "1"},
        {1, "BOOL_TO_WORD", [](const P &p) { return num(p.cv_bool_word.value); }, "1"},
        {1, "TO_INT(3.7) rounds", [](const P &p) { return num(p.cv_to_int.value); }, "4"},
        {1, "TO_REAL(7)", [](const P &p) { return real(p.cv_to_real.value); }, "7"},
        {1, "TO_DINT(TRUE)", [](const P &p) { return num(p.cv_to_dint.value); }, "1"},
        {1, "TO_UDINT of a TIME, in ms", [](const P &p) { return num(p.cv_to_udint.value); }, "2000"},
        {1, "TO_TIME of an integer, in ms", [](const P &p) { return num(ms(p.cv_to_time.value)); }, "1500"},
    };
    Program<P> prog(T_FUNCTIONS_init__, T_FUNCTIONS_body__);
    check(prog, rows);
}

// VALVE_STATE's values as the rows show them: VS_CLOSED 0, VS_OPENING 10,
// VS_OPEN 20, VS_CLOSING 30, VS_FAULT 99.
constexpr int kValveFault = 99;

TEST(DialectLibrary, BlocksAfterNExecutions) {
    using P = T_BLOCKS;
    // These globals outlive a Program, and other tests that run T_BLOCKS change them: the forcing
    // test leaves 7 in LIB_LAST_ERROR. Without the reset, the rows expecting 20 calls, 40 frames
    // and no error would depend on which tests ran before.
    LIB_CALLS.value = 0;
    LIB_FRAMES.value = 0;
    LIB_LAST_ERROR.value = 0;
    // The value "out" is the program's own variable, while the others are read from the block
    // instance. This is how the rows see that an empty buffer leaves the last value, 80, in place.
    auto ring = [](const P &p) {
        return "count " + num(p.ring.count.value) + " out " + num(p.ring_out.value) + " empty " +
               num(p.ring.empty.value) + " full " + num(p.ring.full.value) + " lost " + num(p.ring.lost.value);
    };
    // The word "ready" is added only once the block sets its flag, so a row without it also checks
    // that the flag is still off.
    auto avg = [](const P &p) { return real(p.avg.avg.value) + (p.avg.ready.value ? " ready" : ""); };
    auto valve = [](const P &p) {
        return num(p.valve_state.value) + " open " + num(p.valve.drive_open.value) + " close " +
               num(p.valve.drive_close.value) + " error " + num(p.valve.error.value);
    };
    // With 20 ms per execution, the closing travel counted from the 9th execution is 80 ms at the
    // 13th and 100 ms at the 14th, where the fault appears. The error number equals the state that
    // timed out, 10 for opening and 30 for closing. The averages fit samples equal to the
    // execution number: 7, 8, 9 and 10 give 8.5. Two frames are built per execution, hence 40
    // after 20. A CRC is stored low byte first: 39834 is 9B9A in hex, seen as 9A 9B.
    const std::vector<Row<P>> rows = {
        {1, "RING_BUFFER starts empty, one in", ring, "count 1 out 0 empty 0 full 0 lost 0"},
        {1, "MOVING_AVG of one sample", avg, "1"},
        {1, "VALVE_CONTROL closed", valve, "0 open 0 close 0 error 0"},
        {1, "MODBUS_FRAME: read 10 registers from 0, CRC low byte first",
         [](const P &p) { return bytes(p.request.frame, 8) + " len " + num(p.request.length.value); },
         "01 03 00 00 00 0A C5 CD len 8"},
        {1, "MODBUS_FRAME: write register 1 of unit 17",
         [](const P &p) { return bytes(p.write_request.frame, 8) + " crc " + num(p.write_request.crc.value); },
         "11 06 00 01 00 03 9A 9B crc 39834"},
        {2, "VALVE_CONTROL opening on the command", valve, "10 open 1 close 0 error 0"},
        {3, "MOVING_AVG of three samples", avg, "2"},
        {4, "MOVING_AVG of four: ready", avg, "2.5 ready"},
        {4, "VALVE_CONTROL still opening", valve, "10 open 1 close 0 error 0"},
        {4, "a VAR_INPUT CONSTANT given by the caller: T#40ms not over yet",
         [](const P &p) { return num(p.fast_valve.state.value) + " error " + num(p.fast_valve.error.value); },
         "10 error 0"},
        {4, "no error in the global list yet", [](const P &p) { return num(p.last_error.value); }, "0"},
        {5, "VALVE_CONTROL open at its limit switch", valve, "20 open 0 close 0 error 0"},
        {5, "a VAR_INPUT CONSTANT given by the caller: fault after T#40ms of opening",
         [](const P &p) { return num(p.fast_valve.state.value) + " error " + num(p.fast_valve.error.value); },
         "99 error 10"},
        {5, "the timeout in the global list", [](const P &p) { return num(p.last_error.value); }, "1"},
        {8, "RING_BUFFER full after eight", ring, "count 8 out 0 empty 0 full 1 lost 0"},
        {8, "VALVE_CONTROL closing once the command goes", valve, "30 open 0 close 1 error 0"},
        {10, "RING_BUFFER refuses two values", ring, "count 8 out 0 empty 0 full 1 lost 2"},
        {10, "MOVING_AVG of the last four", avg, "8.5 ready"},
        {11, "RING_BUFFER gives the oldest first", ring, "count 7 out 10 empty 0 full 0 lost 2"},
        {13, "RING_BUFFER in order", ring, "count 5 out 30 empty 0 full 0 lost 2"},
        {13, "VALVE_CONTROL closing for 80 ms", valve, "30 open 0 close 1 error 0"},
        {14, "VALVE_CONTROL fault after 100 ms of travel", valve, "99 open 0 close 0 error 30"},
        {16, "VALVE_CONTROL closing again on ack", valve, "30 open 0 close 1 error 0"},
        {17, "VALVE_CONTROL closed at its limit switch", valve, "0 open 0 close 0 error 0"},
        {18, "RING_BUFFER emptied", ring, "count 0 out 80 empty 1 full 0 lost 2"},
        {20, "RING_BUFFER empty keeps its last output", ring, "count 0 out 80 empty 1 full 0 lost 2"},
        {20, "a global counted by every execution", [](const P &p) { return num(p.calls.value); }, "20"},
        {20, "a retained global counted by the frames built", [](const P &) { return num(LIB_FRAMES.value); }, "40"},
    };
    Program<P> prog(T_BLOCKS_init__, T_BLOCKS_body__);
    check(prog, rows);
}

TEST(DialectLibrary, TemporariesStartFromTheirInitialValueAtEveryCall) {
    using P = T_VAR_TEMP;
    // The second row is the real check. Temporaries that kept their values between calls would
    // still show the 2 and the 1 of the first execution, although no input is set any more.
    const std::vector<Row<P>> rows = {
        {1, "two inputs set", [](const P &p) { return std::to_string(p.count.value) + " " + std::to_string(p.alarm.value); },
         "2 1"},
        {2, "none set: the temporaries start again", [](const P &p) {
             return std::to_string(p.count.value) + " " + std::to_string(p.alarm.value);
         },
         "0 0"},
    };
    Program<P> prog(T_VAR_TEMP_init__, T_VAR_TEMP_body__);
    check(prog, rows);
}

TEST(DialectLibrary, BuffersWalkedByReference) {
    using P = T_BUFFERS;
    // The frame's CRC, CDC5 in hex, is the one that the Modbus request in the blocks test carries
    // as C5 CD. The sizes are those of the ST types, 64 bytes and 10 times 2, without the flags of
    // the cells. The two bit patterns are the single-precision forms of 1.0 and -2.5.
    const std::vector<Row<P>> rows = {
        {1, "CRC16_MODBUS of '123456789', the check value", [](const P &p) { return num(p.crc_check.value); },
         num(0x4B37)},
        {1, "CRC16_MODBUS of a read request frame", [](const P &p) { return num(p.crc_frame.value); }, num(0xCDC5)},
        {1, "ARRAY_SUM through a REF_TO ARRAY, its size by SIZEOF", [](const P &p) { return num(p.total.value); },
         "67"},
        {1, "SIZEOF of 64 bytes and of 10 INTs",
         [](const P &p) { return num(p.size_data.value) + " " + num(p.size_values.value); }, "64 20"},
        {1, "BUFFER_CLEAR: two double words and a byte, its neighbours kept", [](const P &p) {
             // Nine bytes are cleared, 4 + 4 + 1, from data[1] to data[9]. Printing twelve shows
             // one byte before them and two after them still at FF, so a write that is too long or
             // misplaced is seen.
             return num(p.cleared.value) + " " + bytes(p.data, 12);
         },
         "1 FF 00 00 00 00 00 00 00 00 00 FF FF"},
        {1, "a REAL's bit pattern through a REF_TO DWORD",
         [](const P &p) { return num(p.bits_one.value) + " " + num(p.bits_neg.value); },
         num(0x3F800000) + " " + num(0xC0200000)},
    };
    Program<P> prog(T_BUFFERS_init__, T_BUFFERS_body__);
    check(prog, rows);
}

TEST(DialectLibrary, AForcedByteKeepsItsValueWhileADoubleWordIsWrittenOverIt) {
    Program<T_BUFFERS> prog(T_BUFFERS_init__, T_BUFFERS_body__);
    // The flag is set after the constructor's init and before the first execution, so it is in
    // force for each write of the body. OR keeps the other flags, and the cast is needed because
    // the operation yields an int.
    prog.p.data[3].flags = static_cast<uint8_t>(prog.p.data[3].flags | FORCE_FLAG);
    prog.p.data[3].value = 0x5A;
    prog.run_until(1);
    // data[3] lies inside the first double word, which covers data[1] to data[4]. Its three
    // neighbours are cleared all the same: forcing holds back one byte, not the whole double word.
    EXPECT_EQ(bytes(prog.p.data, 12), "FF 00 00 5A 00 00 00 00 00 00 FF FF");
}

TEST(DialectLibrary, StringFunctionsWalkingCharactersByReference) {
    using P = T_REF_SHORT_STRINGS;
    // The expected literal is split before the E because a hex escape takes in each hex digit that
    // follows, and E is one. The sharp s, DF, stays as it is, since Latin-1 has no capital for it.
    // The text has 15 characters, each a single byte.
    const std::vector<Row<P>> rows = {
        {1, "UPPER_NAME of Latin-1 text, its result written by byte",
         [](const P &p) { return text(p.up.value) + " " + num(p.up_len.value); }, "GR\xDC\xDF" "E AUS K\xD6LN! 15"},
        {1, "WORD_TO_HEX: a NUL, then the digits backwards", [](const P &p) { return text(p.hex8.value); }, "DEADBEEF"},
        {1, "WORD_TO_HEX of 4 digits: the length from the NUL",
         [](const P &p) { return text(p.hex4.value) + " " + num(p.hex_len.value); }, "ABCD 4"},
        {1, "WORD_TO_HEX keeps leading zeros", [](const P &p) { return text(p.hex_zero.value); }, "000"},
        {1, "COUNT_BYTE walks to the NUL after the characters", [](const P &p) { return num(p.dots.value); }, "3"},
        {1, "FIRST_WORD writes a NUL into the caller's string: its length follows",
         [](const P &p) { return text(p.words.value) + " " + num(p.words_len.value) + " " + num(p.was_cut.value); },
         "first 5 1"},
    };
    Program<P> prog(T_REF_SHORT_STRINGS_init__, T_REF_SHORT_STRINGS_body__);
    check(prog, rows);
}

TEST(DialectLibrary, LongStringsWalkedByReference) {
    using P = T_REF_STRINGS;
    // The long result is checked in three pieces: its length, its first 20 characters and its last
    // 10. The pieces are copied into short strings, which is why text() reads them and not
    // long_text().
    const std::vector<Row<P>> rows = {
        {1, "UPPERCASE of 157 characters, written by byte into a STRING[250] result",
         [](const P &p) { return num(p.up_len.value); }, "157"},
        {1, "its head: the Latin-1 letters but the sharp s",
         [](const P &p) { return text(p.up_head.value); }, "GR\xDC\xDF" "E AUS K\xD6LN: THE "},
        {1, "its tail", [](const P &p) { return text(p.up_tail.value); }, "789 - END."},
        {1, "DWORD_TO_HEX", [](const P &p) { return text(p.hex8.value); }, "DEADBEEF"},
        {1, "DWORD_TO_HEX of 4 digits", [](const P &p) { return text(p.hex4.value); }, "ABCD"},
        {1, "DWORD_TO_HEX keeps leading zeros", [](const P &p) { return text(p.hex_zero.value); }, "000"},
        {1, "COUNT_CHAR walks a STRING[250] to its NUL", [](const P &p) { return num(p.dots.value); }, "4"},
    };
    Program<P> prog(T_REF_STRINGS_init__, T_REF_STRINGS_body__);
    check(prog, rows);
}

TEST(DialectLibrary, AReferenceHasNoEntryInTheVariableTable) {
    // FIRST_WORD's pt: an address means nothing to a host, and forcing one
    // would let it make the program write anywhere.
    const auto *lo = reinterpret_cast<const uint8_t *>(&RES0__REF_STRINGS_RUN.first.pt);
    // The end is exclusive. Comparing with the whole range of the cell also catches an entry that
    // points inside the reference, which a test for the exact address would miss.
    const auto *hi = lo + sizeof(TalvaneRefCell);
    int entries_of_first = 0;
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        const auto *cell = static_cast<const uint8_t *>(dbgvardsc[i].cell);
        EXPECT_FALSE(cell >= lo && cell < hi) << "entry " << i;
        const auto *first = reinterpret_cast<const uint8_t *>(&RES0__REF_STRINGS_RUN.first);
        // The comparison adds 1 for each entry that lies inside the FIRST_WORD instance. The total
        // checked after the loop proves that the instance is in the table at all; otherwise the
        // absence of pt would hold for a table without it.
        entries_of_first += cell >= first && cell < first + sizeof(FIRST_WORD);
    }
    EXPECT_EQ(entries_of_first, 4) << "EN, ENO, cut and i";
}

TEST(DialectLibrary, TimeBuiltinIsTheTimeSinceTheStart) {
    using P = T_TIME;
    auto since = [](const P &p) { return num(p.ms_since.value); };
    auto watched = [](const P &p) { return num(ms(p.watched.value)); };
    // Each figure is a number of 20 ms steps. From the 1st execution to the 5th there are four, 80
    // ms; from the stopwatch's start at the 3rd to the 8th there are five, 100 ms, and the value
    // no longer moves at the 12th.
    const std::vector<Row<P>> rows = {
        {1, "PLC_MS at the first execution is the reference", since, "0"},
        {2, "TIME() advances with the controlled clock", since, "20"},
        {3, "STOPWATCH starts: nothing counted yet", watched, "0"},
        {5, "20 ms per execution", since, "80"},
        {8, "STOPWATCH ran from the 3rd to the 8th", watched, "100"},
        {12, "STOPWATCH holds once stopped", watched, "100"},
    };
    Program<P> prog(T_TIME_init__, T_TIME_body__);
    check(prog, rows);
}

TEST(DialectLibrary, EnumerationValuesUsedAsIntegers) {
    using P = T_ENUM_AS_INTEGER;
    // The expected numbers are the declared values of the enumeration, not positions in its list:
    // 20 is VS_OPEN, 30 is VS_CLOSING and 99 is VS_FAULT.
    const std::vector<Row<P>> rows = {
        {1, "TO_INT of a VAR_INPUT of an enumeration", [](const P &p) { return num(p.code.value); }, "20"},
        {1, "an enumeration assigned to an INT (with a warning)",
         [](const P &p) { return num(p.code_implicit.value); }, num(kValveFault)},
        {1, "TO_DWORD of a qualified value", [](const P &p) { return num(p.code_word.value); }, "30"},
    };
    Program<P> prog(T_ENUM_AS_INTEGER_init__, T_ENUM_AS_INTEGER_body__);
    check(prog, rows);
}

TEST(DialectLibrary, ABlockInstanceInTheGlobalList) {
    using P = T_GLOBAL_BLOCK;
    // G_RING belongs to the application and not to the Program, whose constructor does not reset
    // it. The counts of 1 and 3 therefore presume that nothing has been put into it since its
    // initialisation.
    const std::vector<Row<P>> rows = {
        {1, "called from a program", [](const P &p) { return num(p.count.value); }, "1"},
        {3, "its state kept between executions", [](const P &p) { return num(p.count.value); }, "3"},
        {3, "the global instance itself", [](const P &) { return num(G_RING.count.value); }, "3"},
    };
    Program<P> prog(T_GLOBAL_BLOCK_init__, T_GLOBAL_BLOCK_body__);
    check(prog, rows);
    // In the variable table like any instance: its members are entries.
    bool found = false;
    // The search is by address, so it finds this very member and not another variable with the
    // same value. Once found is true, the remaining entries are not compared.
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) found = found || dbgvardsc[i].cell == &G_RING.count;
    EXPECT_TRUE(found) << "G_RING.count in the variable table";
}

TEST(DialectLibrary, ConstantInOutsAreReadWithoutACopyBack) {
    using P = T_IN_OUT_CONSTANT;
    const std::vector<Row<P>> rows = {
        {1, "STARTS_WITH of two variables", [](const P &p) { return num(p.yes.value); }, "1"},
        {1, "STARTS_WITH of a literal and a constant", [](const P &p) { return num(p.no.value); }, "0"},
        {1, "the in-out is not written", [](const P &p) { return text(p.unchanged.value); }, "temp"},
    };
    Program<P> prog(T_IN_OUT_CONSTANT_init__, T_IN_OUT_CONSTANT_body__);
    check(prog, rows);
}

TEST(DialectLibrary, ArraysGivenToFunctions) {
    using P = T_ARRAY_IN_FUNCTION;
    // A matrix is stored as one flat array of cells counted from 0, so p.m[6] is its seventh
    // element, whatever row and column the ST program gives it.
    const std::vector<Row<P>> rows = {
        {1, "FIND_IN_MATRIX through an in-out matrix, EXIT of both loops", [](const P &p) {
             return num(p.found.value) + " at " + num(p.found_row.value) + "," + num(p.found_col.value);
         }, "1 at 2,3"},
        {1, "FIND_IN_MATRIX of a missing value: outputs as set", [](const P &p) {
             return num(p.missing.value) + " row " + num(p.missing_row.value);
         }, "0 row 0"},
        {1, "ARRAY_MAX of an array given by value", [](const P &p) { return num(p.biggest.value); }, "42"},
        {1, "the matrix is the caller's, unchanged", [](const P &p) { return num(p.m[6].value); }, "7"},
    };
    Program<P> prog(T_ARRAY_IN_FUNCTION_init__, T_ARRAY_IN_FUNCTION_body__);
    check(prog, rows);
}

// A TIME_PARTS as "days hours minutes seconds ms".
std::string parts(const TIME_PARTS &t) {
    return num(t.days.value) + " " + num(t.hours.value) + " " + num(t.minutes.value) + " " + num(t.seconds.value) + " " +
           num(t.ms.value);
}

TEST(DialectLibrary, AStructureReturnedByAFunction) {
    using P = T_STRUCTURE_RESULT;
    // For a negative TIME the parts hold the magnitude and the separate output holds the sign: 0 0
    // 1 30 250 with neg2 at 1 stands for minus 90250 ms.
    const std::vector<Row<P>> rows = {
        {1, "SPLIT_TIME of T#1d2h3m4s5ms", [](const P &p) { return parts(p.parts); }, "1 2 3 4 5"},
        {1, "SPLIT_TIME of a negative TIME", [](const P &p) { return parts(p.parts_neg); }, "0 0 1 30 250"},
        {1, "its output beside the result", [](const P &p) { return num(p.neg.value) + " " + num(p.neg2.value); },
         "0 1"},
        {1, "a member of the result read at once", [](const P &p) { return num(p.minutes.value); }, "3"},
    };
    Program<P> prog(T_STRUCTURE_RESULT_init__, T_STRUCTURE_RESULT_body__);
    check(prog, rows);
}

TEST(DialectLibrary, GlobalListsAtTheTopLevel) {
    // The unary plus hands EXPECT_EQ a plain copy, with small integers widened to int, instead of
    // binding its reference parameters to the field of the cell.
    EXPECT_EQ(+STRING_LENGTH.value, 250);
    EXPECT_EQ(+LIST_LENGTH.value, 63);
    EXPECT_EQ(+CRC16_INIT.value, 0xFFFF);
    // The mask leaves just the retain bit, so other flags set on the variable do not affect the
    // comparison.
    EXPECT_EQ(LIB_FRAMES.flags & RETAIN_FLAG, RETAIN_FLAG) << "VAR_GLOBAL RETAIN";
    EXPECT_EQ(LIB_CALLS.flags & RETAIN_FLAG, 0);
}

TEST(DialectLibrary, LongStringsInEveryPlaceAVariableCanBe) {
    using P = T_LONG_STRINGS;
    auto repeat = [](const std::string &part, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += part;
        return out;
    };
    const std::string digits = repeat("0123456789", 25);
    // The length is 100 + 80 + 8 = 188, as the LEN row expects. FIND counts from 1, so its 186 is
    // the "e" of the final "end".
    const std::string two = repeat("abcdefghij", 10) + repeat("ABCDEFGHIJ", 8) + " the end";
    // The cuts follow from the lengths. The second element is the last 150 characters of the 188,
    // hence substr(38). The third holds 200 digits and a dash, which leaves room for 49 characters
    // up to 250. The longest string ends in 01234 because 65535 is 6553 groups of ten digits and
    // five more.
    const std::vector<Row<P>> rows = {
        {1, "a function's long result, RETURN when full", [](const P &p) { return long_text(p.filled.value); }, digits},
        {1, "LEN of it", [](const P &p) { return num(p.filled_len.value); }, "250"},
        {1, "MID of a long string into a short one", [](const P &p) { return text(p.filled_tail.value); },
         "456789012345"},
        {1, "CONCAT of three, two of them long", [](const P &p) { return long_text(p.two.value); }, two},
        {1, "LEN and FIND", [](const P &p) { return num(p.two_len.value) + " " + num(p.found.value); }, "188 186"},
        {1, "= and > between long strings",
         [](const P &p) { return num(p.two_equal.value) + " " + num(p.two_after.value); }, "1 1"},
        {1, "array elements: LEFT, RIGHT", [](const P &p) {
             return num(static_cast<int64_t>(long_text(p.lines[0].value).size())) + " " +
                    long_text(p.lines[1].value).substr(0, 5);
         }, "200 " + two.substr(38, 5)},
        {1, "CONCAT cut at the element's 250", [](const P &p) { return long_text(p.lines[2].value); },
         digits.substr(0, 200) + "-" + two.substr(38, 49)},
        {1, "a block's long input and output", [](const P &p) { return long_text(p.log.joined.value); },
         two.substr(38) + "|" + digits.substr(0, 60)},
        {1, "structure members, copied whole", [](const P &p) {
             return num(p.history[0].level.value) + ":" + long_text(p.history[0].text.value).substr(0, 3) + " " +
                    num(p.history[1].level.value) + ":" + long_text(p.history[1].text.value);
         }, "1:" + two.substr(38, 3) + " 2:" + digits.substr(0, 60)},
        {1, "a write longer than the target cut to its length",
         [](const P &p) { return long_text(p.cut.value) + " " + num(p.cut_len.value); }, digits.substr(0, 130) + " 130"},
        {1, "the longest STRING[65535], filled to the last character",
         [](const P &p) { return num(p.huge_len.value) + " " + text(p.huge_tail.value); }, "65535 01234"},
        {1, "a global long string", [](const P &p) { return num(p.banner_len.value); }, "37"},
        {3, "and on every execution", [](const P &p) { return num(p.banner_len.value); }, "39"},
    };
    Program<P> prog(T_LONG_STRINGS_init__, T_LONG_STRINGS_body__);
    check(prog, rows);
    // The characters of a long string are followed by a NUL, up to its end.
    EXPECT_EQ(prog.p.cut.value.body[130], '\0');
    EXPECT_EQ(prog.p.lines[0].value.body[200], '\0');
    // The body has one place more than the declared length, so index 65535 is valid and holds the
    // NUL even when the string is completely full.
    EXPECT_EQ(prog.p.huge.value.body[65535], '\0');
}

// The index of the table entry whose cell is `cell`, or the table's size.
uint32_t entry_of(const void *cell) {
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        if (dbgvardsc[i].cell == cell) return i;
    }
    // The size is not a valid index, so callers must check the result against dbgvardsc_count
    // before they use it on the table.
    return dbgvardsc_count;
}

TEST(DialectLibrary, ALongStringIsAnEntryOfTheTableThoughNoBodyUsesIt) {
    // The table points to the cells of the application's own instances, so the lookup uses RES0__
    // variables. The cells of a local Program are not in it.
    const uint32_t i = entry_of(&RES0__LONG_TABLE_RUN.banner);
    ASSERT_LT(i, dbgvardsc_count);
    EXPECT_EQ(dbgvardsc[i].type, TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 250u));
    // A long string's value counts its 2-byte length, its 250 characters and the closing NUL, 253
    // bytes. In the same way STRING[65535] gives 2 + 65535 + 1 = 65538.
    EXPECT_EQ(talvane::type_size(dbgvardsc[i].type), 253u);
    // Consecutive indexes show that a long string takes a single entry, however many bytes it has.
    EXPECT_EQ(entry_of(&RES0__LONG_TABLE_RUN.count), i + 1) << "count follows it";
    EXPECT_EQ(long_text(RES0__LONG_TABLE_RUN.banner.value).size(), 164u) << "its initial value, whole";
    const uint32_t huge = entry_of(&RES0__LONG_STRINGS_RUN.huge);
    ASSERT_LT(huge, dbgvardsc_count);
    EXPECT_EQ(talvane::type_size(dbgvardsc[huge].type), 65538u);
}

TEST(DialectLibrary, AForcedLongStringKeepsItsValueAgainstTheProgramsWrites) {
    T_LONG_STRINGS &run = RES0__LONG_STRINGS_RUN;
    const uint32_t i = entry_of(&run.two);
    ASSERT_LT(i, dbgvardsc_count);
    // The forced value is the whole value: its length, 250 characters, a NUL.
    String250__ forced{};
    // 220 characters differ from the 188 that the program computes, so the length alone tells the
    // forced value from the program's own.
    const std::string text_forced(220, 'F');
    // The length has to be set together with the characters. The record starts zeroed, so the byte
    // after the 220th character is already the NUL.
    forced.len = static_cast<uint16_t>(text_forced.size());
    std::memcpy(forced.body, text_forced.data(), text_forced.size());
    RegisterDebugVariable(i, &forced);
    EXPECT_EQ(run.two.flags & (DEBUG_FLAG | FORCE_FLAG), DEBUG_FLAG | FORCE_FLAG);
    T_LONG_STRINGS_body__(&run);
    T_LONG_STRINGS_body__(&run);
    EXPECT_EQ(long_text(run.two.value), text_forced) << "the program's CONCAT leaves it alone";
    EXPECT_EQ(+run.two_len.value, 220) << "and the program reads the forced value";
    // This must come before the last execution, and it also matters for other tests, as the
    // instance and its flags are shared by the whole run. Releasing is followed by another
    // execution because it is the body that writes the 188 characters again.
    ResetDebugVariables();
    T_LONG_STRINGS_body__(&run);
    EXPECT_EQ(+run.two_len.value, 188) << "released, the program writes it again";
}

TEST(DialectLibrary, AForcedGlobalKeepsItsValueAgainstTheLibrarysWrites) {
    Program<T_BLOCKS> prog(T_BLOCKS_init__, T_BLOCKS_body__);
    LIB_LAST_ERROR.value = 7;
    // From here on the variable is forced at 7, a value different from the 1 that the valve's
    // timeout writes at the 5th execution, so a write that got through would show.
    LIB_LAST_ERROR.flags = static_cast<uint8_t>(LIB_LAST_ERROR.flags | FORCE_FLAG);
    prog.run_until(15);  // the valves write their timeouts at the 5th and the 14th
    // The release clears only the force bit, because the variable is shared with other tests. Its
    // value stays 7 until something writes it again, while the program's copy in last_error was
    // taken during the forced run.
    LIB_LAST_ERROR.flags = static_cast<uint8_t>(LIB_LAST_ERROR.flags & ~FORCE_FLAG);
    EXPECT_EQ(+prog.p.last_error.value, 7);
    // This shows that the valve really reached its timeout. Without the fault there would have
    // been no write at the 14th execution for the forcing to hold back.
    EXPECT_EQ(+prog.p.valve_state.value, kValveFault);
}

}  // namespace
