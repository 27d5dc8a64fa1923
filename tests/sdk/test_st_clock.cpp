// TIME() of compiled Structured Text: the cycle's stamp less the first stamp
// published after the start, T#0s before it, one value for a whole cycle.
#include <gtest/gtest.h>

#include "runtime/cycle_time.h"
#include "runtime/start_time.h"
#include "talvane/sdk.h"

namespace {

int64_t ms(TimeSpec t) { return (int64_t{t.tv_sec} * 1000000000 + t.tv_nsec) / 1000000; }

TEST(StClock, TimeSinceTheStartFollowsThePublishedStamps) {
    start_time_reset();
    EXPECT_EQ(ms(talvane_st_time_since_start()), 0) << "no cycle since the start";
    struct Step {
        TimeSpec stamp;
        int64_t expected_ms;
        const char *what;
    };
    const Step steps[] = {
        {{5000, 250000000}, 0, "the start's first stamp is T#0s"},
        {{5000, 270000000}, 20, "one 20 ms cycle later"},
        {{5001, 10000000}, 760, "across a second"},
        {{5100, 250000000}, 100000, "100 s after the start"},
    };
    for (const Step &s : steps) {
        publish_current_time(s.stamp);
        EXPECT_EQ(ms(talvane_st_time_since_start()), s.expected_ms) << s.what;
        EXPECT_EQ(ms(talvane_st_time_since_start()), s.expected_ms) << s.what << ": the same within a cycle";
    }
    start_time_reset();
    publish_current_time({9000, 0});
    EXPECT_EQ(ms(talvane_st_time_since_start()), 0) << "a new start counts from its own first stamp";
}

}  // namespace
