// The log reader against a scripted log: each record once, retries of
// records caught mid-write, records lost to overwriting, level filter.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "host/log_reader.h"

using namespace host;

namespace {

struct FakeRecord {
    std::string body;
    uint32_t tick;
    int unreadable_reads;  // reads that fail before it reads whole (-1: never readable)
};

// The scripted log behind GetLogCount / GetLogMessage.
struct FakeLog {
    std::vector<FakeRecord> levels[4];
    uint32_t base[4] = {};  // index of levels[l][0] (after a reset)
    int calls = 0;
};
FakeLog fake;

uint32_t fake_count(uint8_t level) {
    return level < 4 ? fake.base[level] + static_cast<uint32_t>(fake.levels[level].size()) : 0;
}

uint32_t fake_message(uint8_t level, uint32_t index, char *buf, uint32_t max_size, uint32_t *tick, uint32_t *sec,
                      uint32_t *nsec) {
    ++fake.calls;
    if (level >= 4 || index < fake.base[level] || index >= fake_count(level)) return 0;
    FakeRecord &r = fake.levels[level][index - fake.base[level]];
    if (r.unreadable_reads != 0) {
        if (r.unreadable_reads > 0) --r.unreadable_reads;
        return 0;
    }
    *tick = r.tick;
    *sec = 1700000000;
    *nsec = 250000000;
    uint32_t n = static_cast<uint32_t>(r.body.size()) < max_size ? static_cast<uint32_t>(r.body.size()) : max_size;
    if (n > 0) memcpy(buf, r.body.data(), n);
    return static_cast<uint32_t>(r.body.size());
}

class LogReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeLog();
        log_reader_init(&reader, fake_count, fake_message, 3);
    }
    std::vector<LogRecord> poll(bool final = false) {
        std::vector<LogRecord> out;
        log_reader_poll(&reader, final, &out);
        return out;
    }
    LogReader reader;
};

}  // namespace

TEST_F(LogReaderTest, EachRecordOnceInLevelOrder) {
    fake.levels[2] = {{"info one", 1, 0}, {"info two", 2, 0}};
    fake.levels[0] = {{"critical", 3, 0}};
    auto first = poll();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].text, "critical");
    EXPECT_EQ(first[0].level, 0);
    EXPECT_EQ(first[1].text, "info one");
    EXPECT_EQ(first[2].tick, 2u);
    EXPECT_TRUE(poll().empty());
    fake.levels[2].push_back({"info three", 4, 0});
    auto later = poll();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].text, "info three");
    EXPECT_EQ(later[0].index, 2u);
    EXPECT_EQ(reader.seen, 4u);
    EXPECT_EQ(reader.lost, 0u);
}

TEST_F(LogReaderTest, LevelFilterLeavesLessSevereLevelsUnread) {
    log_reader_init(&reader, fake_count, fake_message, 1);  // CRITICAL and WARNING
    fake.levels[1] = {{"warning", 1, 0}};
    fake.levels[2] = {{"info", 1, 0}};
    fake.levels[3] = {{"debug", 1, 0}};
    auto records = poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "warning");
}

TEST_F(LogReaderTest, ARecordCaughtMidWriteIsReadLater) {
    fake.levels[2] = {{"first", 1, 0}, {"being written", 2, 2}};
    auto a = poll();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_TRUE(poll().empty());
    auto c = poll();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].text, "being written");
    EXPECT_EQ(reader.lost, 0u);
}

TEST_F(LogReaderTest, AnOverwrittenRecordIsLostAtOnceWhenTheNewestReads) {
    fake.levels[3] = {{"gone", 1, -1}, {"gone too", 2, -1}, {"newest", 3, 0}};
    auto records = poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "newest");
    EXPECT_EQ(reader.lost, 2u);
}

TEST_F(LogReaderTest, ANewestRecordThatNeverReadsIsGivenUpAfterTheRetries) {
    fake.levels[2] = {{"broken", 1, -1}};
    for (uint32_t i = 0; i < kLogRetries; ++i) {
        EXPECT_TRUE(poll().empty());
        EXPECT_EQ(reader.lost, 0u);
    }
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(reader.lost, 1u);
    fake.levels[2].push_back({"next", 2, 0});
    ASSERT_EQ(poll().size(), 1u);
}

TEST_F(LogReaderTest, TheFinalPollDoesNotWait) {
    fake.levels[2] = {{"broken", 1, -1}, {"also", 2, 1}};
    auto records = poll(true);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(reader.lost, 2u);
}

TEST_F(LogReaderTest, EmptyBodiesAndTrailingNuls) {
    fake.levels[1] = {{"", 5, 0}, {std::string("RETAIN memory invalid - defaults used\0", 38), 6, 0}};
    auto records = poll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "");
    EXPECT_EQ(records[0].tick, 5u);
    EXPECT_EQ(records[1].text, "RETAIN memory invalid - defaults used");
    EXPECT_EQ(reader.lost, 0u);
}

TEST_F(LogReaderTest, AResetStartsTheCountAgain) {
    fake.levels[2] = {{"a", 1, 0}, {"b", 2, 0}, {"c", 3, 0}};
    ASSERT_EQ(poll().size(), 3u);
    fake.levels[2] = {{"after reset", 4, 0}};
    auto records = poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "after reset");
}

TEST_F(LogReaderTest, ABacklogLongerThanTheRingIsSkipped) {
    // 5000 records since the last poll: only the last ones can still be in
    // the ring; the reader counts the rest lost without asking for each.
    fake.base[2] = 0;
    for (int i = 0; i < 5000; ++i) fake.levels[2].push_back({"x", static_cast<uint32_t>(i), i < 4900 ? -1 : 0});
    auto records = poll();
    EXPECT_EQ(records.size(), 100u);
    EXPECT_EQ(reader.lost, 4900u);
    EXPECT_LT(fake.calls, 3000);  // not one try per record since the last poll
}

TEST(LogFormat, LevelNameTickAndPrintableText) {
    LogRecord r{1, 0, 42, 1700000000, 123000000, "bad \x1b[2J text"};
    std::string line = format_log_record(r);
    EXPECT_NE(line.find("WARNING"), std::string::npos) << line;
    EXPECT_NE(line.find("tick 42"), std::string::npos) << line;
    EXPECT_NE(line.find(".123 "), std::string::npos) << line;
    EXPECT_NE(line.find("bad \\x1B[2J text"), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

TEST(LogFormat, LevelNames) {
    int level = -1;
    for (auto c : {std::make_pair("CRITICAL", 0), std::make_pair("warning", 1), std::make_pair("Info", 2),
                   std::make_pair("DEBUG", 3), std::make_pair("0", 0), std::make_pair("3", 3)}) {
        ASSERT_TRUE(parse_log_level(c.first, &level)) << c.first;
        EXPECT_EQ(level, c.second);
    }
    for (const char *bad : {"4", "", "ERROR", "-1"}) EXPECT_FALSE(parse_log_level(bad, &level)) << bad;
}
