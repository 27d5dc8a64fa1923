// The debugger's cycle passes driven one scan cycle at a time with a
// controlled clock: the trace format, the hand-over of the trace buffer,
// the forced-output write into targets in both walks, and a traced STRING
// that is also retained.
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/app_interface.h"
#include "platform/platform.h"
#include "support/controlled_clock.h"
#include "support/runtime_semaphores.h"
#include "support/temp_dir.h"
#include "support/test_table.h"
#include "talvane/debug.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

namespace {

std::vector<uint8_t> bytes_of(const void *at, size_t n) {
    const auto *p = static_cast<const uint8_t *>(at);
    return std::vector<uint8_t>(p, p + n);
}

void append(std::vector<uint8_t> &out, const void *at, size_t n) {
    const std::vector<uint8_t> more = bytes_of(at, n);
    out.insert(out.end(), more.begin(), more.end());
}

class DebugCycle : public ::testing::Test {
protected:
    void SetUp() override {
        debug_sem = plat_sem_create(1, 1);
        debug_wait_sem = plat_sem_create(0, 1);
        install_test_table();
        __init_debug();
    }
    void TearDown() override {
        __cleanup_debug();
        plat_sem_close(debug_sem);
        plat_sem_close(debug_wait_sem);
        debug_sem = debug_wait_sem = nullptr;
        debug_use_table(nullptr, 0);
    }

    // Registration as a host makes it.
    static void register_entries(std::initializer_list<std::pair<uint32_t, void *>> entries) {
        suspendDebug(0);
        for (const auto &[index, force] : entries) RegisterDebugVariable(index, force);
        resumeDebug();
    }

    // A pending trace signal, taken without waiting.
    static bool trace_signalled() { return plat_sem_try_wait(debug_wait_sem) == PLAT_WAIT_OK; }

    // The trace just signalled (the signal must be pending).
    static std::vector<uint8_t> take_trace(uint32_t *tick = nullptr) {
        uint32_t t = 0, size = 0xFFFF;
        void *buffer = nullptr;
        EXPECT_EQ(GetDebugData(&t, &size, &buffer), 0);
        EXPECT_EQ(buffer, debug_buffer);
        if (tick != nullptr) *tick = t;
        return bytes_of(buffer, size);
    }

    ControlledClock clock;
};

TEST_F(DebugCycle, TraceHoldsTheRegisteredValuesInIndexOrder) {
    TimeSpec forced_time = {1, 2};
    register_entries({{kCountOut, nullptr}, {kFlag, nullptr}, {kTimeRefIdx, &forced_time},
                      {kTextOut, nullptr}});
    clock.cycle();
    ASSERT_TRUE(trace_signalled());
    // Put the signal back for GetDebugData.
    plat_sem_release(debug_wait_sem);
    uint32_t tick = 0;
    const std::vector<uint8_t> trace = take_trace(&tick);
    EXPECT_EQ(tick, __tick);

    std::vector<uint8_t> expected;
    append(expected, &test_cells.flag.value, 1);
    append(expected, &forced_time, 8);                  // the forced value of the reference
    append(expected, &test_cells.text_target, 1 + 5);  // length byte and characters
    append(expected, &test_cells.count_target, 2);
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(trace.size(), 17u);
}

TEST_F(DebugCycle, AStringTakesItsLengthPlusOneNeverMoreThan127) {
    struct Case {
        int8_t len;
        size_t bytes;
    };
    register_entries({{kTextOut, nullptr}});
    for (const Case c : {Case{0, 1}, Case{5, 6}, Case{126, 127}, Case{127, 127}, Case{-1, 127},
                         Case{-128, 127}}) {
        test_cells.text_target.len = c.len;
        clock.cycle();
        ASSERT_TRUE(trace_signalled());
        plat_sem_release(debug_wait_sem);
        const std::vector<uint8_t> trace = take_trace();
        EXPECT_EQ(trace.size(), c.bytes) << "length byte " << int{c.len};
        EXPECT_EQ(trace[0], static_cast<uint8_t>(c.len));
        EXPECT_EQ(FreeDebugData(), 1);
    }
}

TEST_F(DebugCycle, AHeldBufferGetsNoNewTraceUntilFreed) {
    register_entries({{kLevel, nullptr}});
    clock.cycle();
    ASSERT_TRUE(trace_signalled());
    const uint8_t first = debug_buffer[0];

    test_cells.level.value = 99;
    clock.cycles(3);
    EXPECT_FALSE(trace_signalled()) << "no new wake-up while the host holds the trace";
    EXPECT_EQ(debug_buffer[0], first) << "the held trace is left alone";

    EXPECT_EQ(FreeDebugData(), 1);
    EXPECT_EQ(FreeDebugData(), 0) << "nothing held any more";
    clock.cycle();
    ASSERT_TRUE(trace_signalled());
    EXPECT_EQ(debug_buffer[0], 99);
}

TEST_F(DebugCycle, DebuggingWithNothingRegisteredGivesEmptyTraces) {
    register_entries({});
    clock.cycle();
    ASSERT_TRUE(trace_signalled());
    plat_sem_release(debug_wait_sem);
    EXPECT_TRUE(take_trace().empty());
    clock.cycle();
    EXPECT_FALSE(trace_signalled()) << "the empty trace is held like any other";
    EXPECT_EQ(FreeDebugData(), 1);
}

TEST_F(DebugCycle, NoTraceWhileNotDebuggingOrWhileTheHostRegisters) {
    RegisterDebugVariable(kFlag, nullptr);  // __DEBUG is still clear
    clock.cycles(2);
    EXPECT_FALSE(trace_signalled());

    suspendDebug(0);  // the host holds the section
    clock.cycles(2);
    EXPECT_FALSE(trace_signalled());
    resumeDebug();
    clock.cycle();
    EXPECT_TRUE(trace_signalled());
    EXPECT_EQ(FreeDebugData(), 1);

    suspendDebug(1);
    clock.cycle();
    EXPECT_FALSE(trace_signalled());
}

TEST_F(DebugCycle, ForcedOutputsAreWrittenIntoTargetsInBothWalks) {
    StringValue text = make_string("forced");
    uint16_t count = 0xBEEF;
    TimeSpec plain = {3, 3};
    register_entries({{kTextOut, &text}, {kCountOut, &count}, {kTimeRefIdx, &plain}});

    // What the application would do to its outputs between the passes.
    auto clobber = [] {
        test_cells.text_target = make_string("app wrote this");
        test_cells.count_target = 1;
        test_cells.time_target = {7, 7};
    };
    auto expect_forced = [&](const char *walk) {
        EXPECT_EQ(+test_cells.count_target, 0xBEEF) << walk;
        EXPECT_EQ(test_cells.text_target.len, 6) << walk;
        EXPECT_EQ(memcmp(test_cells.text_target.body, "forced", 6), 0) << walk;
        EXPECT_EQ(+test_cells.time_target.tv_sec, 7) << walk << ": a plain reference's target is not written";
    };

    clobber();
    clock.cycle();  // trace walk
    ASSERT_TRUE(trace_signalled());
    expect_forced("trace walk");

    clobber();
    clock.cycle();  // the trace is held: retain-only walk
    EXPECT_FALSE(trace_signalled());
    expect_forced("walk with the buffer held");
    EXPECT_EQ(memcmp(&test_cells.text_target, &text, sizeof text), 0) << "the full 127 bytes";

    EXPECT_EQ(FreeDebugData(), 1);
    suspendDebug(1);
    clobber();
    clock.cycle();  // not debugging: retain-only walk
    expect_forced("walk while not debugging");

    ResetDebugVariables();
    clobber();
    clock.cycle();
    EXPECT_EQ(+test_cells.count_target, 1) << "no longer forced";
}

TEST_F(DebugCycle, TheTraceShowsTheForcedValueOfAForcedOutput) {
    uint16_t count = 0x0102;
    register_entries({{kCountOut, &count}});
    test_cells.count_target = 0xFFFF;
    clock.cycle();
    ASSERT_TRUE(trace_signalled());
    EXPECT_EQ(debug_buffer[0], 0x02);
    EXPECT_EQ(debug_buffer[1], 0x01);
    EXPECT_EQ(+test_cells.count_target, 0x0102);
}

TEST_F(DebugCycle, StopWakesTheHostWithAnEmptyTrace) {
    register_entries({{kFlag, nullptr}});
    clock.cycle();  // a trace waits; the host takes its signal, as GetDebugData would
    ASSERT_EQ(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK);
    __cleanup_debug();  // the one signal left must come from the stop
    uint32_t tick = 0, size = 77;
    void *buffer = nullptr;
    EXPECT_EQ(GetDebugData(&tick, &size, &buffer), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(tick, __tick);
}

TEST(DebugRetain, ATracedStringIsRetainedAtFullSizeAndLaterOffsetsHold) {
    TempDir dir;
    ControlledClock clock;
    debug_sem = plat_sem_create(1, 1);
    debug_wait_sem = plat_sem_create(0, 1);
    install_test_table();
    test_cells.flag.flags = RETAIN_FLAG;
    test_cells.text_out.flags = RETAIN_FLAG;
    test_cells.count_out.flags = RETAIN_FLAG;
    __init_debug();
    EXPECT_EQ(retain_info.data_size, 1u + 127u + 2u);

    suspendDebug(0);
    RegisterDebugVariable(kFlag, nullptr);
    RegisterDebugVariable(kTextOut, nullptr);
    RegisterDebugVariable(kCountOut, nullptr);
    resumeDebug();
    clock.cycle();  // the first cycle after load saves

    ASSERT_EQ(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK);
    EXPECT_EQ(debug_buffer[1], 5);
    EXPECT_EQ(memcmp(debug_buffer + 2, "hello", 5), 0);
    EXPECT_EQ(debug_buffer[7], 0x34) << "the value after the string follows its 6 bytes";

    std::ifstream in(rb_file, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 12u + 130u);
    EXPECT_EQ(file[8], 1) << "flag";
    EXPECT_EQ(bytes_of(file.data() + 9, 127), bytes_of(&test_cells.text_target, 127));
    EXPECT_EQ(file[136], 0x34) << "count at offset 128 of the data";
    EXPECT_EQ(file[137], 0x12);
    __cleanup_debug();
    plat_sem_close(debug_sem);
    plat_sem_close(debug_wait_sem);
    debug_sem = debug_wait_sem = nullptr;
    debug_use_table(nullptr, 0);
}

// The cycle's walk decides from each entry's flags byte whether the entry
// needs anything, and skips the whole walk when none does. A flag on any
// single entry of the bell's table, wherever it lies and written straight
// into the cell as generated code or a host may do, must still be seen: a
// retained entry alone is saved, a traced entry alone is traced, with its
// own bytes.
TEST(DebugWalk, AFlagOnAnySingleEntryIsSeenWhereverItLies) {
    TempDir dir;
    ControlledClock clock;
    debug_sem = plat_sem_create(1, 1);
    debug_wait_sem = plat_sem_create(0, 1);
    debug_use_table(nullptr, 0);
    config_init__();
    auto flags_of = [](uint32_t i) {
        return static_cast<uint8_t *>(dbgvardsc[i].cell) + talvane::type_size(dbgvardsc[i].type);
    };
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        ASSERT_EQ(talvane::type_kind(dbgvardsc[i].type), static_cast<uint32_t>(TYPE_KIND_VALUE));
        const uint32_t size = talvane::type_size(dbgvardsc[i].type);
        for (uint32_t k = 0; k < dbgvardsc_count; ++k) *flags_of(k) = 0;

        // Retained alone: the save holds its bytes and nothing else.
        *flags_of(i) = RETAIN_FLAG;
        __init_debug();
        clock.advance_ms(1500);  // a save is due
        clock.cycle();
        std::ifstream in(rb_file, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(file.size(), 12u + size);
        EXPECT_EQ(bytes_of(file.data() + 8, size), bytes_of(dbgvardsc[i].cell, size));
        EXPECT_FALSE(plat_sem_try_wait(debug_wait_sem) == PLAT_WAIT_OK) << "no trace while not debugging";

        // Traced alone: the trace holds its bytes and nothing else.
        *flags_of(i) = DEBUG_FLAG;
        suspendDebug(0);
        resumeDebug();
        clock.cycles(1);
        ASSERT_EQ(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK) << "a trace was made";
        plat_sem_release(debug_wait_sem);  // put the signal back for GetDebugData
        uint32_t tick = 0, trace_size = 0;
        void *buffer = nullptr;
        ASSERT_EQ(GetDebugData(&tick, &trace_size, &buffer), 0);
        EXPECT_EQ(bytes_of(buffer, trace_size), bytes_of(dbgvardsc[i].cell, size));
        FreeDebugData();
        suspendDebug(1);
        __cleanup_debug();
        ASSERT_EQ(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK) << "the stop's empty trace";
    }
    plat_sem_close(debug_sem);
    plat_sem_close(debug_wait_sem);
    debug_sem = debug_wait_sem = nullptr;
}

// The cycle's walk visits only the blocks of the table that hold a traced or
// retained entry. A table of 200 BOOL cells (four blocks, the last one short,
// within the bell's trace buffer), with entries on every block boundary:
// each registered entry is traced wherever it lies, a reset leaves only the
// retained ones, and a block emptied by the reset is walked again once a
// registration lands in it.
class DebugBlocks : public ::testing::Test {
protected:
    static constexpr uint32_t kCount = 200;
    void SetUp() override {
        for (uint32_t i = 0; i < kCount; ++i) {
            cells[i].value = static_cast<uint8_t>(i % 2);
            cells[i].flags = 0;
            table[i] = VarDescriptor{&cells[i], kBoolValue};
        }
        table[5].type = TYPE_CODE_SKIP;  // never walked
        cells[150].flags = RETAIN_FLAG;  // as the init of a retained variable sets it
        create_runtime_semaphores();
        ASSERT_TRUE(debug_use_table(table, kCount));
        __init_debug();
    }
    void TearDown() override {
        __cleanup_debug();
        close_runtime_semaphores();
        debug_use_table(nullptr, 0);
    }
    // The trace of one cycle after registering `entries` (after a reset when
    // `reset`), as the entries' indexes read from their values.
    std::vector<uint8_t> trace_after(std::initializer_list<uint32_t> entries, bool reset) {
        suspendDebug(0);
        if (reset) ResetDebugVariables();
        for (uint32_t i : entries) RegisterDebugVariable(i, nullptr);
        resumeDebug();
        clock.cycles(1, 1500);  // a save is due
        EXPECT_EQ(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK);
        plat_sem_release(debug_wait_sem);
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        EXPECT_EQ(GetDebugData(&tick, &size, &buffer), 0);
        std::vector<uint8_t> trace = bytes_of(buffer, size);
        FreeDebugData();
        return trace;
    }
    // Each test's clock starts past the last save of the one before (a
    // clock set back makes no save due).
    static int64_t next_start() {
        static int64_t start = 1000000;
        return start += 1000000;
    }
    TempDir dir;  // the retain files
    BoolCell cells[kCount];
    VarDescriptor table[kCount];
    ControlledClock clock{next_start()};
};

TEST_F(DebugBlocks, EveryRegisteredEntryIsTracedWhateverItsBlock) {
    for (uint32_t i = 0; i < kCount; ++i) cells[i].value = static_cast<uint8_t>(i);  // each value names its entry
    // Out of order, on both sides of each block boundary, the last entry.
    const std::vector<uint8_t> trace = trace_after({199, 0, 64, 63, 127, 128, 5, 191, 192}, false);
    EXPECT_EQ(trace, (std::vector<uint8_t>{0, 63, 64, 127, 128, 191, 192, 199})) << "the skipped entry 5 is not traced";
}

TEST_F(DebugBlocks, AResetLeavesTheRetainedAndARegistrationWalksItsBlockAgain) {
    for (uint32_t i = 0; i < kCount; ++i) cells[i].value = static_cast<uint8_t>(i);
    EXPECT_EQ(trace_after({10, 70, 140}, false), (std::vector<uint8_t>{10, 70, 140}));
    {
        std::ifstream in(rb_file, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(file.size(), 12u + 1u) << "the one retained entry";
        EXPECT_EQ(file[8], 150);
    }
    EXPECT_EQ(trace_after({}, true), std::vector<uint8_t>{}) << "retained only: nothing traced";
    EXPECT_EQ(cells[150].flags, RETAIN_FLAG) << "the reset keeps the retain mark";
    EXPECT_EQ(trace_after({71}, false), (std::vector<uint8_t>{71})) << "the block of 70, unmarked by the reset";
    EXPECT_EQ(trace_after({151, 149}, true), (std::vector<uint8_t>{149, 151})) << "beside the retained entry";
}

// Registrations and resets on a host thread while the cycle runs on its own:
// the marks the host changes are read by the cycle's walks without a lock
// (the sanitizer flavours check it), and once the host has settled, the
// cycle traces what it registered last.
TEST_F(DebugBlocks, RegistrationsWhileTheCycleRunsEndInTheLastOnes) {
    for (uint32_t i = 0; i < kCount; ++i) cells[i].value = static_cast<uint8_t>(i);
    std::atomic<bool> done{false};
    std::thread cycle_thread([&] {
        while (!done.load()) {
            clock.cycle();
            FreeDebugData();
            plat_sem_try_wait(debug_wait_sem);
        }
    });
    for (uint32_t round = 0; round < 200; ++round) {
        suspendDebug(0);
        ResetDebugVariables();
        RegisterDebugVariable((round * 37) % kCount, nullptr);
        RegisterDebugVariable((round * 91 + 64) % kCount, nullptr);
        resumeDebug();
    }
    done.store(true);
    cycle_thread.join();
    FreeDebugData();
    plat_sem_try_wait(debug_wait_sem);
    EXPECT_EQ(trace_after({3, 100, 199}, true), (std::vector<uint8_t>{3, 100, 199}));
}

}  // namespace

// A STRING[127], the shortest long string, between two BOOLs: its own code
// (TYPE_CODE_LONG_STRING), a 16-bit length, 127 characters and a NUL.
#pragma pack(push, 1)
struct LongStringCells {
    BoolCell before;
    struct {
        struct {
            uint16_t len;
            char body[128];
        } value;
        uint8_t flags;
    } text;
    BoolCell after;
};
#pragma pack(pop)
static_assert(sizeof(LongStringCells) == 2 + 131 + 2, "packed cells");

TEST(DebugLongString, TracedForcedAndRetainedWhole) {
    TempDir dir;
    ControlledClock clock;
    static LongStringCells cells;
    cells = LongStringCells{};
    const uint32_t code = TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 127u);
    static const VarDescriptor table[] = {{&cells.before, kBoolValue}, {&cells.text, code}, {&cells.after, kBoolValue}};
    ASSERT_EQ(talvane::type_size(code), 130u);
    debug_sem = plat_sem_create(1, 1);
    debug_wait_sem = plat_sem_create(0, 1);
    ASSERT_TRUE(debug_use_table(table, 3));
    cells.text.flags = RETAIN_FLAG;
    __init_debug();
    EXPECT_EQ(GetRetainSize(), 130u) << "retained at its full size";

    cells.before.value = 1;
    cells.after.value = 1;
    cells.text.value.len = 3;
    memcpy(cells.text.value.body, "abc", 3);
    suspendDebug(0);
    for (uint32_t i = 0; i < 3; ++i) RegisterDebugVariable(i, nullptr);
    resumeDebug();
    struct Case {
        uint16_t len;
        size_t bytes;  // of the long string in the trace
    };
    for (const Case c : {Case{3, 5}, Case{0, 2}, Case{127, 129}, Case{128, 129}, Case{0xFFFF, 129}}) {
        cells.text.value.len = c.len;
        clock.cycle();
        ASSERT_EQ(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK);
        EXPECT_EQ(debug_buffer[1] | (debug_buffer[2] << 8), c.len);
        EXPECT_EQ(debug_buffer[1 + c.bytes], 1) << "the BOOL after it follows its " << c.bytes << " bytes";
        EXPECT_EQ(FreeDebugData(), 1);
    }

    // Forcing takes the whole value, its length and every character.
    uint8_t forced[130] = {127, 0};
    memset(forced + 2, 'F', 127);
    suspendDebug(0);
    RegisterDebugVariable(1, forced);
    resumeDebug();
    EXPECT_EQ(cells.text.flags, RETAIN_FLAG | DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(cells.text.value.len, 127);
    EXPECT_EQ(std::string(cells.text.value.body, 127), std::string(127, 'F'));
    EXPECT_EQ(cells.text.value.body[127], '\0');
    EXPECT_EQ(cells.after.value, 1) << "nothing written past it";
    ResetDebugVariables();
    EXPECT_EQ(cells.text.flags, RETAIN_FLAG);

    // A save took the whole value, 130 bytes, and it comes back at the next
    // start, every byte of it.
    __cleanup_debug();  // the save is on disk once the store is cleaned up
    std::ifstream in(rb_file, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 12u + 130u);
    memset(&cells.text.value, 'Z', sizeof cells.text.value);
    __init_debug();
    EXPECT_EQ(bytes_of(&cells.text.value, 130), std::vector<uint8_t>(file.begin() + 8, file.end() - 4));
    EXPECT_NE(cells.text.value.len, 0x5A5A) << "not the bytes it held before the start";

    __cleanup_debug();
    plat_sem_close(debug_sem);
    plat_sem_close(debug_wait_sem);
    debug_sem = debug_wait_sem = nullptr;
    debug_use_table(nullptr, 0);
}
