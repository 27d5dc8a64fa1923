// The host's registration and reset of traced and forced variables on all
// three cell kinds, and the inputs that must change nothing.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/app_interface.h"
#include "support/test_table.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"

namespace {

class Registration : public ::testing::Test {
protected:
    void SetUp() override { install_test_table(); }
    void TearDown() override { debug_use_table(nullptr, 0); }

    static std::vector<uint8_t> snapshot() {
        std::vector<uint8_t> bytes(sizeof test_cells);
        memcpy(bytes.data(), &test_cells, sizeof test_cells);
        return bytes;
    }
};

TEST_F(Registration, TraceOnlyAddsTheDebugFlagOnEveryKind) {
    const TestCells before = test_cells;
    for (uint32_t i : {uint32_t{kFlag}, uint32_t{kTimeRefIdx}, uint32_t{kTextOut}}) {
        RegisterDebugVariable(i, nullptr);
    }
    EXPECT_EQ(test_cells.flag.flags, DEBUG_FLAG);
    EXPECT_EQ(test_cells.time_ref.flags, DEBUG_FLAG);
    EXPECT_EQ(test_cells.text_out.flags, DEBUG_FLAG) << "OUTPUT_FLAG is never stored";
    EXPECT_EQ(test_cells.flag.value, before.flag.value);
    EXPECT_EQ(+test_cells.time_target.tv_sec, +before.time_target.tv_sec);
    EXPECT_EQ(test_cells.text_target.len, before.text_target.len);
}

TEST_F(Registration, ForcingAValueCellWritesTheValueInPlace) {
    uint8_t forced = 2;  // any non-zero byte is TRUE, stored as given
    RegisterDebugVariable(kFlag, &forced);
    EXPECT_EQ(test_cells.flag.flags, DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(test_cells.flag.value, 2);
}

TEST_F(Registration, ForcingAReferenceWritesTheForcedValueOnly) {
    TimeSpec forced = {42, 7};
    RegisterDebugVariable(kTimeRefIdx, &forced);
    EXPECT_EQ(test_cells.time_ref.flags, DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(+test_cells.time_ref.forced.tv_sec, 42);
    EXPECT_EQ(+test_cells.time_ref.forced.tv_nsec, 7);
    EXPECT_EQ(+test_cells.time_target.tv_sec, 5) << "the target is not written";
    EXPECT_EQ(+test_cells.time_target.tv_nsec, 250000000);
}

TEST_F(Registration, ForcingAnOutputWritesForcedValueAndTargetAtFullSize) {
    StringValue forced = make_string("bye");
    memset(forced.body + 3, 'z', sizeof forced.body - 3);  // all 127 bytes are taken
    RegisterDebugVariable(kTextOut, &forced);
    EXPECT_EQ(test_cells.text_out.flags, DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(memcmp(&test_cells.text_out.forced, &forced, sizeof forced), 0);
    EXPECT_EQ(memcmp(&test_cells.text_target, &forced, sizeof forced), 0);

    uint16_t count = 0xBEEF;
    RegisterDebugVariable(kCountOut, &count);
    EXPECT_EQ(+test_cells.count_out.forced, 0xBEEF);
    EXPECT_EQ(+test_cells.count_target, 0xBEEF);
}

TEST_F(Registration, ASecondForceReplacesTheFirstAndNullKeepsIt) {
    int32_t first = 11, second = -22;
    RegisterDebugVariable(kLimitRef, &first);
    RegisterDebugVariable(kLimitRef, &second);
    EXPECT_EQ(+test_cells.limit_ref.forced, -22);
    RegisterDebugVariable(kLimitRef, nullptr);
    EXPECT_EQ(test_cells.limit_ref.flags, DEBUG_FLAG | FORCE_FLAG) << "still forced";
    EXPECT_EQ(+test_cells.limit_ref.forced, -22);
}

TEST_F(Registration, KeepsBitsItDoesNotSet) {
    test_cells.level.flags = RETAIN_FLAG;
    RegisterDebugVariable(kLevel, nullptr);
    EXPECT_EQ(test_cells.level.flags, RETAIN_FLAG | DEBUG_FLAG);
}

TEST_F(Registration, IgnoresIndexesPastTheTableAndInvalidCodes) {
    StringValue forced = make_string("garbage");  // large enough for any entry
    const std::vector<uint8_t> before = snapshot();
    for (uint32_t index : {uint32_t{kSkipped}, uint32_t{kBeyond}, uint32_t{kTestCount}, 0xFFFFFFFFu}) {
        RegisterDebugVariable(index, nullptr);
        RegisterDebugVariable(index, &forced);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Registration, ResetClearsTraceAndForceOnlyAndKeepsValues) {
    test_cells.flag.flags = RETAIN_FLAG;
    uint8_t on = 1;
    TimeSpec t = {9, 9};
    RegisterDebugVariable(kFlag, &on);
    RegisterDebugVariable(kTimeRefIdx, &t);
    RegisterDebugVariable(kTextOut, nullptr);
    test_cells.skipped.flags = DEBUG_FLAG | FORCE_FLAG;
    test_cells.beyond.flags = DEBUG_FLAG | FORCE_FLAG;

    ResetDebugVariables();
    EXPECT_EQ(test_cells.flag.flags, RETAIN_FLAG);
    EXPECT_EQ(test_cells.time_ref.flags, 0);
    EXPECT_EQ(test_cells.text_out.flags, 0);
    EXPECT_EQ(test_cells.flag.value, 1) << "the forced value stays until the application writes";
    EXPECT_EQ(+test_cells.time_ref.forced.tv_sec, 9);
    EXPECT_EQ(test_cells.skipped.flags, DEBUG_FLAG | FORCE_FLAG) << "code 60 is never touched";
    EXPECT_EQ(test_cells.beyond.flags, DEBUG_FLAG | FORCE_FLAG) << "codes above 59 are left alone";
}

TEST(BellRegistration, Index58IsPastTheLastEntry) {
    config_init__();
    TimeSpec forced = {99, 99};
    PROGRAM0 before;
    memcpy(&before, &RES0__INSTANCE0, sizeof before);
    RegisterDebugVariable(58, &forced);
    RegisterDebugVariable(58, nullptr);
    EXPECT_EQ(memcmp(&before, &RES0__INSTANCE0, sizeof before), 0);

    RegisterDebugVariable(57, &forced);  // FAST_ON, the last entry
    EXPECT_EQ(RES0__INSTANCE0.FAST_ON.flags, DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(+RES0__INSTANCE0.FAST_ON.value.tv_sec, 99);
}

TEST(BellRegistration, AForcedValueCellResistsTheApplication) {
    config_init__();
    uint8_t ring = 1;
    RegisterDebugVariable(42, &ring);  // BELL0.RING, which PROGRAM0 writes every cycle
    for (int i = 0; i < 5; ++i) PROGRAM0_body__(&RES0__INSTANCE0);
    EXPECT_EQ(RES0__INSTANCE0.BELL0.RING.value, 1);
    ResetDebugVariables();
    PROGRAM0_body__(&RES0__INSTANCE0);
    EXPECT_EQ(RES0__INSTANCE0.BELL0.RING.value, 0) << "the application writes it again";
}

}  // namespace
