// The log reader against a scripted log (each record once, retries of
// records caught mid-write, records lost to overwriting, level filter) and
// against the library's own log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "host/log_reader.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "talvane/log.h"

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
    EXPECT_EQ(reader.seen.load(), 4u);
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

// A record that does not read while no newer record does is one still being
// written, by a writer that may be preempted for any time: it is waited for
// (and everything before it read), and it counts as lost only when a newer
// record reads whole and it still does not.
TEST_F(LogReaderTest, AnUnreadableNewestRecordIsWaitedForUntilANewerOneReads) {
    fake.levels[2] = {{"before", 1, 0}, {"broken", 2, -1}};
    ASSERT_EQ(poll().size(), 1u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(poll().empty());
        EXPECT_EQ(reader.lost, 0u) << "poll " << i;
    }
    fake.levels[2].push_back({"next", 3, 0});
    auto records = poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "next");
    EXPECT_EQ(reader.lost, 1u);
}

// While a newer record is being written, an older one cannot be read either;
// it is read once that write ends, never counted lost meanwhile.
TEST_F(LogReaderTest, AnOlderRecordWaitsForTheWriteOfANewerOne) {
    fake.levels[2] = {{"older", 1, 6}, {"being written", 2, 5}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(poll().empty()) << "poll " << i;
        EXPECT_EQ(reader.lost, 0u) << "poll " << i;
    }
    auto records = poll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "older");
    EXPECT_EQ(records[1].text, "being written");
    EXPECT_EQ(reader.lost, 0u);
}

// The newest record reads as unavailable only while its writer is still at
// it, which may take any number of polls: it is waited for and then read.
TEST_F(LogReaderTest, ANewestRecordIsWaitedForHoweverLongItsWriterTakes) {
    fake.levels[2] = {{"slow", 1, 50}};
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(poll().empty());
        EXPECT_EQ(reader.lost, 0u) << "poll " << i;
    }
    auto records = poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "slow");
    EXPECT_EQ(reader.lost, 0u);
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

// The reader's pace: prompt while records come, backing off while idle.
TEST(LogPace, FastWhileActiveDoublingUpToOncePerSecondWhileIdle) {
    struct Case {
        uint32_t current_ms, fastest_ms;
        bool active;
        uint32_t next_ms;
    };
    const Case cases[] = {
        {50, 50, true, 50},      {800, 50, true, 50},    {1000, 50, true, 50},  // activity: back to the fastest
        {50, 50, false, 100},    {100, 50, false, 200},  {400, 50, false, 800},
        {800, 50, false, 1000},  {1000, 50, false, 1000},                      // idle: doubling, capped
        {0, 50, false, 100},                                                   // from below the fastest
        {2000, 2000, false, 2000}, {2000, 2000, true, 2000},                   // slower than the cap asked for
        {1, 0, true, 1},                                                       // no zero interval
    };
    for (const Case &c : cases) {
        EXPECT_EQ(log_next_poll_ms(c.current_ms, c.fastest_ms, c.active), c.next_ms)
            << "after " << c.current_ms << " ms, fastest " << c.fastest_ms << (c.active ? ", active" : ", idle");
    }
}

TEST_F(LogReaderTest, ARecordWaitingForARetryKeepsTheReaderActive) {
    fake.levels[1] = {{"first", 3, 0}, {"being written", 4, 1}};
    EXPECT_FALSE(log_reader_retrying(&reader));
    EXPECT_EQ(poll().size(), 1u);
    EXPECT_TRUE(log_reader_retrying(&reader)) << "the newest record is to be tried again";
    EXPECT_EQ(poll().size(), 1u);
    EXPECT_FALSE(log_reader_retrying(&reader));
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

TEST(LogFormat, AStampPastTheWrapOfItsSecondsShowsItsTimeOfDay) {
    // 2038-01-19 04:14:08 UTC, an hour past the wrap of the 32-bit seconds.
    const int64_t seconds = (int64_t{1} << 31) + 3600;
    LogRecord r{2, 0, 7, static_cast<int32_t>(static_cast<uint32_t>(seconds)), 5000000, "late"};
    struct tm local = {};
    ASSERT_TRUE(plat_local_time(seconds, &local));
    char expected[16];
    snprintf(expected, sizeof expected, "%02d:%02d:%02d.005", local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_NE(format_log_record(r).find(expected), std::string::npos) << format_log_record(r);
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

// ---- Against the library itself ------------------------------------------------

namespace {

struct LibraryLog {
    decltype(&LogMessage) log = nullptr;
    GetLogCountFn count = nullptr;
    GetLogMessageFn message = nullptr;
};

template <typename Fn>
void bind(PlatLibrary *library, const char *name, Fn *out) {
    void *address = plat_library_symbol(library, name);
    ASSERT_NE(address, nullptr) << name;
    memcpy(out, &address, sizeof address);
}

// The log exports of the bell library, bound the way the host binds them.
void bind_library_log(LibraryLog *lib) {
    char error[512];
    PlatLibrary *library = plat_library_open(TALVANE_BELL_LIBRARY, error, sizeof error);
    ASSERT_NE(library, nullptr) << error;
    bind(library, "LogMessage", &lib->log);
    bind(library, "GetLogCount", &lib->count);
    bind(library, "GetLogMessage", &lib->message);
}

}  // namespace

TEST(LogReaderOnTheLibrary, ReadsEveryRecordStillInTheRing) {
    LibraryLog lib;
    ASSERT_NO_FATAL_FAILURE(bind_library_log(&lib));

    LogReader reader;
    log_reader_init(&reader, lib.count, lib.message, 3);
    ASSERT_EQ(lib.log(1, "first warning", 13), 1);
    ASSERT_EQ(lib.log(2, "", 0), 1);  // an empty body
    std::vector<LogRecord> records;
    log_reader_poll(&reader, false, &records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "first warning");
    EXPECT_EQ(records[0].level, 1);
    EXPECT_EQ(records[1].text, "");
    EXPECT_EQ(records[1].level, 2);
    EXPECT_EQ(records[0].tv_nsec % 1000000, 0) << "stamps are whole milliseconds";

    // A message too long for the log leaves the library's own record at level 0.
    std::string huge(20000, 'x');
    EXPECT_EQ(lib.log(3, huge.data(), static_cast<uint32_t>(huge.size())), 0);
    // 2000 records of 40-byte bodies: the 16 384-byte ring keeps the newest 273.
    for (int i = 0; i < 2000; ++i) {
        char text[64];
        snprintf(text, sizeof text, "debug record %04d ....................", i);
        ASSERT_EQ(lib.log(3, text, 40), 1);
    }
    records.clear();
    log_reader_poll(&reader, false, &records);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].level, 0);
    EXPECT_EQ(records[0].text, "Logging error : message too big");
    EXPECT_EQ(records.size() - 1 + reader.lost, 2000u) << "every record is read or counted lost";
    EXPECT_GE(records.size() - 1, 200u);
    for (size_t k = 2; k < records.size(); ++k) {
        EXPECT_EQ(records[k].index, records[k - 1].index + 1) << "in order, none twice";
    }
    EXPECT_EQ(records.back().text.substr(0, 17), "debug record 1999");
}

namespace {

// Collects into the vector given as the context, which the reader thread
// alone touches until it is joined.
void collect_records(void *context, std::vector<LogRecord> &records) {
    auto *collected = static_cast<std::vector<LogRecord> *>(context);
    collected->insert(collected->end(), records.begin(), records.end());
}

}  // namespace

// The live view reads the count of records seen while the reader thread
// counts them (a data race unless the count is atomic; ThreadSanitizer
// reports it).
TEST(LogReaderThread, TheCountSeenIsReadWhileTheThreadCounts) {
    LibraryLog lib;
    ASSERT_NO_FATAL_FAILURE(bind_library_log(&lib));

    static LogReader reader;
    log_reader_init(&reader, lib.count, lib.message, 3);
    static std::vector<LogRecord> thread_records;  // outlives the thread, should an assertion end the test early
    thread_records.clear();
    static LogThread thread;  // outlives the thread as well
    ASSERT_TRUE(log_thread_start(&thread, &reader, 1, collect_records, &thread_records));
    constexpr uint64_t kRecords = 200;
    uint64_t shown = 0;
    int64_t deadline = plat_monotonic_ns() + int64_t{60} * 1000000000;
    for (uint64_t i = 0; i < kRecords; ++i) {
        char text[32];
        int n = snprintf(text, sizeof text, "record %03llu", static_cast<unsigned long long>(i));
        ASSERT_EQ(lib.log(2, text, static_cast<uint32_t>(n)), 1);
        uint64_t now_seen = reader.seen.load(std::memory_order_relaxed);
        EXPECT_GE(now_seen, shown) << "the count only grows";
        shown = now_seen;
    }
    while (reader.seen.load(std::memory_order_relaxed) < kRecords && plat_monotonic_ns() < deadline) plat_sleep_ms(1);
    log_thread_stop(&thread);
    EXPECT_EQ(reader.seen.load(), kRecords);
    ASSERT_EQ(thread_records.size(), kRecords);
    EXPECT_EQ(thread_records.back().text, "record 199");
}
