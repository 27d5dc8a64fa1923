// Test support for the Python bridge: the bridge's two semaphores without a
// running runtime, a scan cycle whose Python lock the test grants or
// withholds, STRING helpers, and a scripted evaluator thread that runs the
// host's PythonIterator loop and answers only when told to.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "application/iec_types.h"
#include "platform/platform.h"
#include "talvane/python.h"
#include "talvane/runtime.h"

namespace pytest {

inline std::string text(const StringValue &value) {
    int len = value.len < 0 ? 0 : (value.len > STRING_BODY_SIZE ? STRING_BODY_SIZE : value.len);
    return std::string(value.body, static_cast<size_t>(len));
}
inline std::string text(const StringCell &cell) { return text(cell.value); }

inline void set_text(StringCell &cell, const std::string &s) {
    ASSERT_LE(s.size(), static_cast<size_t>(STRING_BODY_SIZE));
    memset(cell.value.body, 0, sizeof cell.value.body);
    memcpy(cell.value.body, s.data(), s.size());
    cell.value.len = static_cast<int8_t>(s.size());
}

// Forcing as the debugger does it: FORCE_FLAG first, then the value.
template <typename Cell, typename Value>
void force(Cell &cell, const Value &value) {
    cell.flags = static_cast<uint8_t>(cell.flags | FORCE_FLAG);
    cell.value = value;
}
template <typename Cell>
void unforce(Cell &cell) {
    cell.flags = static_cast<uint8_t>(cell.flags & ~FORCE_FLAG);
}

// Waits until `done()` holds, checking it under the Python lock as a host
// thread would. Gives up after a generous bound (a hang, not a timing check).
inline bool eventually_under_lock(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        LockPython();
        bool ok = done();
        UnLockPython();
        if (ok) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the host's evaluator loop on a thread of its own. Each request that
// PythonIterator hands out is held until the test calls reply(); the reply
// then goes back as the answer of the next PythonIterator call.
class ScriptedEvaluator {
public:
    ScriptedEvaluator() = default;
    ScriptedEvaluator(const ScriptedEvaluator &) = delete;
    ScriptedEvaluator &operator=(const ScriptedEvaluator &) = delete;
    ~ScriptedEvaluator() { join(); }

    void start() { thread_ = std::thread([this] { run(); }); }
    bool started() const { return thread_.joinable(); }

    // Ends the loop (the bridge must be closed by then) and waits for it.
    void join() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool holding() {
        std::lock_guard<std::mutex> lock(mutex_);
        return holding_;
    }
    std::string held_text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_text_;
    }
    void *held_id() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_id_;
    }
    bool finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }
    std::vector<std::string> served() {
        std::lock_guard<std::mutex> lock(mutex_);
        return served_;
    }

    // Lets the held request go with this answer (null: a NULL answer).
    void reply(const char *answer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ASSERT_TRUE(holding_) << "reply without a held request";
            reply_null_ = answer == nullptr;
            reply_ = answer == nullptr ? std::string() : std::string(answer);
            has_reply_ = true;
            holding_ = false;
        }
        cv_.notify_all();
    }

    // Waits until the loop holds a request or has ended.
    bool wait_holding_or_finished() {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return holding_ || finished_; });
    }

private:
    void run() {
        std::string answer;
        const char *answer_ptr = nullptr;
        for (;;) {
            void *id = nullptr;
            const char *request = PythonIterator(answer_ptr, &id);
            std::unique_lock<std::mutex> lock(mutex_);
            if (request == nullptr) {
                finished_ = true;
                cv_.notify_all();
                return;
            }
            // The block leaves the text alone while it is being evaluated.
            held_text_ = request;
            held_id_ = id;
            served_.push_back(held_text_);
            holding_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return has_reply_ || quit_; });
            if (!has_reply_) return;  // quitting while holding: never answers
            has_reply_ = false;
            answer = reply_;
            answer_ptr = reply_null_ ? nullptr : answer.c_str();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool holding_ = false;
    bool finished_ = false;
    bool has_reply_ = false;
    bool reply_null_ = false;
    bool quit_ = false;
    std::string reply_;
    std::string held_text_;
    void *held_id_ = nullptr;
    std::vector<std::string> served_;
};

// The bridge between startPLC and stopPLC, without the cycle thread: the two
// Python semaphores exist, the bridge is open, and the test runs the cycles.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        python_sem = plat_sem_create(1, 1);
        python_wait_sem = plat_sem_create(0, 1);
        ASSERT_NE(python_sem, nullptr);
        ASSERT_NE(python_wait_sem, nullptr);
        ASSERT_EQ(__init_py_ext(0, nullptr), 0);
    }
    void TearDown() override {
        __cleanup_py_ext();  // releases an evaluator waiting for a request
        evaluator.join();
        plat_sem_close(python_wait_sem);
        plat_sem_close(python_sem);
        python_sem = python_wait_sem = nullptr;
    }

    // One scan cycle as __run brackets the application: the bridge's retrieve
    // hook, the blocks, the publish hook. Without `lock` the test holds the
    // Python lock meanwhile, as a busy evaluator would.
    void cycle(const std::function<void()> &blocks, bool lock = true) {
        if (!lock) LockPython();
        __retrieve_py_ext();
        blocks();
        __publish_py_ext();
        if (!lock) UnLockPython();
    }

    // Consumes a request-ready signal that nobody needs any more. Safe only
    // while the evaluator is not waiting for one (not started, or holding a
    // request outside PythonIterator).
    static void drain_signal() {
        while (plat_sem_try_wait(python_wait_sem) == PLAT_WAIT_OK) {
        }
    }

    // After a cycle: the evaluator has taken every request it can take, and
    // is either holding one or waiting; a forced PHASE is left as it is.
    //
    // The evaluator starts with the first queued request, which its first
    // call finds without waiting; the signal of that cycle is drained first.
    // Otherwise the pending signal would wake it later for a visit to the
    // slots that can coincide with a cycle, which would then miss the lock,
    // correctly but not on the script.
    void settle(PYTHON_EVAL &b) {
        LockPython();
        bool queued = b.PHASE.value == 1;
        UnLockPython();
        if (queued && !evaluator.started()) {
            drain_signal();
            evaluator.start();
        }
        ASSERT_TRUE(eventually_under_lock([&] {
            int32_t phase = b.PHASE.value;
            return evaluator.holding() || is_forced(b.PHASE) || (phase != 1 && phase != 2);
        })) << "the evaluator did not take the queued request";
    }

    // Hands back the held request (null: a NULL answer) and waits until the
    // answer is stored. A signal given while the evaluator was holding is
    // drained first, for the reason given at settle().
    void reply(PYTHON_EVAL &b, const char *answer) {
        drain_signal();
        evaluator.reply(answer);
        std::string expected = answer == nullptr ? std::string() : std::string(answer);
        ASSERT_TRUE(eventually_under_lock(
            [&] { return b.PHASE.value != 2 || (!is_forced(b.EXCHANGE) && text(b.EXCHANGE) == expected); }))
            << "the evaluator did not store its answer";
    }

    ScriptedEvaluator evaluator;
};

}  // namespace pytest
