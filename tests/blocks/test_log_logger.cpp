// The LOGGER block: initial values, one message per rising edge of TRIGGER,
// the EN/ENO and forced-variable rules, and what LEVEL and MESSAGE turn into.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "talvane/log.h"

namespace {

// Drives one LOGGER block call by call and reads the log back to see what the calls stored. The
// fixture initialises the block before a test; the test then writes inputs or flags straight into
// the record, and call() sets TRIGGER and runs the body once, so an edge takes two calls with
// different values or a first call with TRUE. Results are checked on both sides: in the block's
// own cells, and in the log's count and text for a level.
std::string message_at(uint8_t level, uint32_t idx) {
    std::vector<char> buf(256);
    uint32_t tick, sec, nsec;
    uint32_t size = GetLogMessage(level, idx, buf.data(), static_cast<uint32_t>(buf.size()), &tick, &sec, &nsec);
    return std::string(buf.data(), size < buf.size() ? size : buf.size());
}

class LoggerBlock : public ::testing::Test {
protected:
    void SetUp() override { LOGGER_init__(&fb_, 0); }

    void set_message(const std::string &text) {
        // The text has to fit body, and len is one signed byte. Bytes of a longer earlier text
        // stay in body behind the new length.
        fb_.MESSAGE.value.len = static_cast<int8_t>(text.size());
        std::memcpy(fb_.MESSAGE.value.body, text.data(), text.size());
    }
    void call(bool trigger) {
        fb_.TRIGGER.value = trigger ? 1 : 0;
        LOGGER_body__(&fb_);
    }

    LOGGER fb_{};
};

TEST_F(LoggerBlock, InitWritesEveryValueWhateverTheFlagsAndAddsTheRetainMark) {
    std::memset(&fb_, 0xFF, sizeof fb_);  // every flag set, forced included
    LOGGER_init__(&fb_, 1);
    EXPECT_EQ(fb_.EN.value, 1);
    EXPECT_EQ(fb_.ENO.value, 1);
    EXPECT_EQ(fb_.TRIGGER.value, 0);
    StringValue empty{};
    EXPECT_EQ(std::memcmp(&fb_.MESSAGE.value, &empty, sizeof empty), 0) << "all 127 bytes zero";
    EXPECT_EQ(static_cast<int32_t>(fb_.LEVEL.value), LOG_INFO);
    EXPECT_EQ(fb_.PREV_TRIGGER.value, 0);
    EXPECT_EQ(fb_.EN.flags, 0xFF) << "no flag is ever cleared";

    std::memset(&fb_, 0, sizeof fb_);
    LOGGER_init__(&fb_, 1);
    for (uint8_t flags : {fb_.EN.flags, fb_.ENO.flags, fb_.TRIGGER.flags, fb_.MESSAGE.flags, fb_.LEVEL.flags,
                          fb_.PREV_TRIGGER.flags}) {
        EXPECT_EQ(flags, RETAIN_FLAG);
    }

    std::memset(&fb_, 0, sizeof fb_);
    LOGGER_init__(&fb_, 0);
    EXPECT_EQ(fb_.LEVEL.flags, 0);
    EXPECT_EQ(fb_.MESSAGE.flags, 0);
}

TEST_F(LoggerBlock, LogsOncePerRisingEdge) {
    set_message("bell rang");
    // TRIGGER rises in the first and the sixth of these seven calls, which gives the two records.
    for (bool trigger : {true, true, true, false, false, true, true}) call(trigger);
    ASSERT_EQ(GetLogCount(LOG_INFO), 2u);
    EXPECT_EQ(message_at(LOG_INFO, 0), "bell rang");
    EXPECT_EQ(message_at(LOG_INFO, 1), "bell rang");
    EXPECT_EQ(fb_.PREV_TRIGGER.value, 1);
}

TEST_F(LoggerBlock, DisabledLogsNothingAndLeavesPrevTriggerAlone) {
    set_message("x");
    fb_.EN.value = 0;
    call(true);
    EXPECT_EQ(GetLogCount(LOG_INFO), 0u);
    EXPECT_EQ(fb_.ENO.value, 0);
    EXPECT_EQ(fb_.PREV_TRIGGER.value, 0);

    // The edge was never seen, so enabling the block logs it now.
    fb_.EN.value = 1;
    call(true);
    EXPECT_EQ(GetLogCount(LOG_INFO), 1u);
    EXPECT_EQ(fb_.ENO.value, 1);
}

// Each half starts from the value the call would otherwise change: 1 with EN FALSE, then 0 with EN
// TRUE.
TEST_F(LoggerBlock, ForcedEnoKeepsItsValue) {
    fb_.ENO.flags = FORCE_FLAG;
    fb_.EN.value = 0;
    call(false);
    EXPECT_EQ(fb_.ENO.value, 1);

    fb_.ENO.value = 0;
    fb_.EN.value = 1;
    call(false);
    EXPECT_EQ(fb_.ENO.value, 0);
}

TEST_F(LoggerBlock, PrevTriggerForcedFalseLogsOnEveryCallWhileTriggerIsTrue) {
    set_message("again");
    // The body's write of TRUE is dropped, so each call with TRIGGER TRUE compares against FALSE
    // and sees a new rise.
    fb_.PREV_TRIGGER.flags = FORCE_FLAG;
    for (int i = 0; i < 3; ++i) call(true);
    call(false);
    EXPECT_EQ(GetLogCount(LOG_INFO), 3u);
    EXPECT_EQ(fb_.PREV_TRIGGER.value, 0);
}

struct LevelCase {
    int32_t level;
    int expected;  // the log level the message lands in, -1 for none
};

class LoggerLevel : public LoggerBlock, public ::testing::WithParamInterface<LevelCase> {};

// 258 is 0x102 and lands in level 2; -253 is 0xFFFFFF03 and lands in level 3. 4 and -1 (low byte
// 255) match no level, so the message is stored nowhere.
TEST_P(LoggerLevel, UsesTheLowEightBits) {
    fb_.LEVEL.value = GetParam().level;
    set_message("lvl");
    call(true);
    for (int level = 0; level < LOG_LEVEL_COUNT; ++level) {
        EXPECT_EQ(GetLogCount(static_cast<uint8_t>(level)), level == GetParam().expected ? 1u : 0u) << level;
    }
    if (GetParam().expected >= 0) {
        EXPECT_EQ(message_at(static_cast<uint8_t>(GetParam().expected), 0), "lvl");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerLevel,
                         ::testing::Values(LevelCase{0, 0}, LevelCase{3, 3}, LevelCase{258, 2},
                                           LevelCase{256, 0}, LevelCase{-253, 3}, LevelCase{4, -1},
                                           LevelCase{-1, -1}));

TEST_F(LoggerBlock, NegativeLengthLogsTheTooBigRecordAtLevelZero) {
    for (int8_t len : {int8_t{-1}, int8_t{-128}}) {
        fb_.MESSAGE.value.len = len;
        call(true);
        // Without this fall the second length would meet no rising edge and the count would stay
        // at 1.
        call(false);
    }
    EXPECT_EQ(GetLogCount(LOG_INFO), 0u);
    ASSERT_EQ(GetLogCount(LOG_CRITICAL), 2u);
    // The text has 31 characters; length 32 takes in its terminating zero byte, which is part of
    // the stored record.
    EXPECT_EQ(message_at(LOG_CRITICAL, 1), std::string("Logging error : message too big", 32));
}

TEST_F(LoggerBlock, EmptyMessageIsStoredAsABareRecord) {
    call(true);
    EXPECT_EQ(GetLogCount(LOG_INFO), 1u);
    // A returned size of 0 does not tell an empty record from none, so a changed tick is the
    // proof.
    uint32_t tick = 0xFFFFFFFFu, sec, nsec;
    EXPECT_EQ(GetLogMessage(LOG_INFO, 0, nullptr, 0, &tick, &sec, &nsec), 0u);
    EXPECT_NE(tick, 0xFFFFFFFFu) << "the record is there, with its tick";
}

}  // namespace
