// Several writers and a reader on one level at once. Built and run under
// ThreadSanitizer too: readers and writers share ring bytes and cursor halves
// without a lock by design, and every such access must stay defined.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "talvane/log.h"

namespace {

constexpr int kWriters = 4;
constexpr uint32_t kRing = TALVANE_LOG_RING_BYTES;

// Every body says who wrote it: the writer's letter, its running number in
// four base-26 letters, then a fill that both determine; the length is a
// function of both too. No body byte is zero, so no body reads as a small seq.
uint32_t body_size(int writer, uint32_t k) { return 8 + (static_cast<uint32_t>(writer) * 37 + k * 13) % 90; }

std::string make_body(int writer, uint32_t k) {
    std::string body(body_size(writer, k), '\0');
    body[0] = static_cast<char>('A' + writer);
    uint32_t digits = k;
    for (int d = 0; d < 4; ++d, digits /= 26) body[1 + d] = static_cast<char>('a' + digits % 26);
    for (size_t i = 5; i < body.size(); ++i) body[i] = static_cast<char>('a' + (writer * 7 + k * 3 + i) % 26);
    return body;
}

// The (writer, number) a body claims, or (-1, 0) when it is not one a writer
// could have written.
std::pair<int, uint32_t> decode(const std::string &body) {
    if (body.size() < 5 || body[0] < 'A' || body[0] >= 'A' + kWriters) return {-1, 0};
    int writer = body[0] - 'A';
    uint32_t k = 0;
    for (int d = 3; d >= 0; --d) {
        if (body[1 + d] < 'a' || body[1 + d] > 'z') return {-1, 0};
        k = k * 26 + static_cast<uint32_t>(body[1 + d] - 'a');
    }
    if (body != make_body(writer, k)) return {-1, 0};
    return {writer, k};
}

std::string read_back(uint8_t level, uint32_t idx, uint32_t *size) {
    static thread_local std::vector<char> buf(kRing);
    uint32_t tick, sec, nsec;
    *size = GetLogMessage(level, idx, buf.data(), kRing, &tick, &sec, &nsec);
    return std::string(buf.data(), *size < kRing ? *size : kRing);
}

// Each writer logs its messages first_k .. first_k + per_writer - 1, all
// writers starting together once `go` is set.
void run_writers(uint8_t level, uint32_t first_k, uint32_t per_writer, std::atomic<bool> &go) {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w, level, first_k, per_writer, &go] {
            while (!go.load()) std::this_thread::yield();
            for (uint32_t k = first_k; k < first_k + per_writer; ++k) {
                std::string body = make_body(w, k);
                EXPECT_EQ(LogMessage(level, body.data(), static_cast<uint32_t>(body.size())), 1);
            }
        });
    }
    go.store(true);
    for (std::thread &t : writers) t.join();
}

TEST(LogConcurrency, BeforeTheRingWrapsEveryMessageReadsBackAsWritten) {
    constexpr uint8_t kLevel = LOG_WARNING;
    constexpr uint32_t kPerWriter = 40;
    uint32_t total = 0;
    for (int w = 0; w < kWriters; ++w)
        for (uint32_t k = 0; k < kPerWriter; ++k) total += body_size(w, k) + 20;
    // Message 0 goes in before the threads start: while the first record of a
    // ring still all zero is being written, its unwritten seq already reads as
    // 0, its own index. Every later record has a seq that tells "written"
    // from "not yet".
    const std::string first = "before the writers";
    ASSERT_LT(total + first.size() + 20, kRing) << "the ring must not wrap in this test";
    ASSERT_EQ(LogMessage(kLevel, first.data(), static_cast<uint32_t>(first.size())), 1);

    std::atomic<bool> go{false}, done{false};
    std::map<uint32_t, std::string> seen;  // first reading of each index
    std::thread reader([&] {
        while (!go.load()) std::this_thread::yield();
        while (!done.load()) {
            uint32_t count = GetLogCount(kLevel);
            for (uint32_t idx = count; idx-- > 0;) {
                uint32_t size;
                std::string body = read_back(kLevel, idx, &size);
                if (size == 0) continue;  // still being written
                auto it = seen.emplace(idx, body).first;
                EXPECT_EQ(it->second, body) << "message " << idx << " changed";
                if (idx > 0) {
                    EXPECT_GE(decode(body).first, 0) << "message " << idx << " is not one written";
                }
            }
        }
    });
    run_writers(kLevel, 0, kPerWriter, go);
    done.store(true);
    reader.join();

    const uint32_t count = 1 + kWriters * kPerWriter;
    ASSERT_EQ(GetLogCount(kLevel), count);
    uint32_t size;
    EXPECT_EQ(read_back(kLevel, 0, &size), first);
    std::set<std::pair<int, uint32_t>> found;
    std::vector<int64_t> last_k(kWriters, -1);
    for (uint32_t idx = 1; idx < count; ++idx) {
        std::string body = read_back(kLevel, idx, &size);
        std::pair<int, uint32_t> who = decode(body);
        ASSERT_GE(who.first, 0) << "message " << idx;
        EXPECT_TRUE(found.insert(who).second) << "message " << idx << " stored twice";
        // One writer's messages get increasing indexes.
        EXPECT_GT(static_cast<int64_t>(who.second), last_k[who.first]) << "message " << idx;
        last_k[who.first] = who.second;
        auto it = seen.find(idx);
        if (it != seen.end()) {
            EXPECT_EQ(it->second, body) << "the reader saw another message " << idx;
        }
    }
    EXPECT_EQ(found.size(), static_cast<size_t>(kWriters) * kPerWriter);
}

TEST(LogConcurrency, AfterManyWrapsTheCountsHoldAndTheNewestReadBackWhole) {
    constexpr uint8_t kLevel = LOG_DEBUG;
    constexpr uint32_t kStorm = 3000;  // per writer: the ring wraps about 50 times
    constexpr uint32_t kTail = 25;     // per writer: well under one ring in all
    std::atomic<bool> go{false}, done{false};
    std::thread reader([&] {
        while (!go.load()) std::this_thread::yield();
        while (!done.load()) {
            uint32_t count = GetLogCount(kLevel);
            for (uint32_t back : {1u, 2u, 10u, 100u}) {
                if (count < back) continue;
                uint32_t size;
                read_back(kLevel, count - back, &size);
                // Whatever the reader caught, it never claims more than a body holds.
                EXPECT_LE(size, 16363u);
            }
        }
    });
    run_writers(kLevel, 0, kStorm, go);
    ASSERT_EQ(GetLogCount(kLevel), kWriters * kStorm);

    // A writer held up between its reservation and its copies for a whole lap
    // of the ring copies its record over newer ones: writers never wait, so
    // that is the ring's limit. The storm's last records may hold such bytes;
    // the tail that follows is too short for any writer to be lapped in it.
    std::atomic<bool> go_tail{false};
    run_writers(kLevel, kStorm, kTail, go_tail);
    done.store(true);
    reader.join();

    const uint32_t count = kWriters * (kStorm + kTail);
    ASSERT_EQ(GetLogCount(kLevel), count);
    std::set<std::pair<int, uint32_t>> found;
    for (uint32_t idx = count; idx-- > count - kWriters * kTail;) {
        uint32_t size;
        std::pair<int, uint32_t> who = decode(read_back(kLevel, idx, &size));
        ASSERT_GE(who.first, 0) << "message " << idx;
        EXPECT_GE(who.second, kStorm) << "message " << idx << " is not from the tail";
        EXPECT_TRUE(found.insert(who).second) << "message " << idx << " stored twice";
    }
    EXPECT_EQ(found.size(), static_cast<size_t>(kWriters) * kTail);
}

}  // namespace
