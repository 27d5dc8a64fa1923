// One-cycle writes (--set, the s key, the page's Set): when each is due for
// its release, as __tick moves on and wraps.
#include <gtest/gtest.h>

#include "host/set_once.h"

using namespace host;

TEST(SetOnce, DueOnceTheFirstWholeCycleHasRun) {
    struct Case {
        uint32_t greatest;  // greatest_tick_count__ (0: __tick wraps at 2^32)
        uint32_t at;        // __tick at the registration
        uint32_t now;
        bool due;
    };
    const Case cases[] = {
        {0, 7, 7, false},   // the cycle that was running, or none since
        {0, 7, 8, false},   // the first whole cycle with the value is running
        {0, 7, 9, true},    // ... and has ended
        {0, 7, 40, true},   // the host looked late
        {0, 0xFFFFFFFFu, 0, false},  // wrapping at 2^32
        {0, 0xFFFFFFFFu, 1, true},
        {10, 9, 0, false},  // wrapping at greatest_tick_count__
        {10, 9, 1, true},
        {10, 8, 9, false},
        {10, 8, 0, true},
    };
    for (const Case &c : cases) {
        SetOnce writes;
        writes.greatest_tick_count = c.greatest;
        set_once_add(&writes, 3, c.at);
        std::vector<size_t> due = set_once_due(&writes, c.now);
        EXPECT_EQ(due == std::vector<size_t>{3}, c.due) << c.at << " -> " << c.now << " (wrap " << c.greatest << ")";
        EXPECT_EQ(set_once_waiting(writes), !c.due);
    }
}

TEST(SetOnce, EachWriteIsReleasedOnceInOrderAndTheUsersForceDecides) {
    SetOnce writes;
    set_once_add(&writes, 5, 100);
    set_once_add(&writes, 2, 101);
    set_once_add(&writes, 9, 101);
    set_once_add(&writes, 5, 101);  // set again: its cycle starts afresh
    set_once_cancel(&writes, 9);     // forced or released by the user since
    EXPECT_TRUE(set_once_due(&writes, 102).empty());
    EXPECT_EQ(set_once_due(&writes, 103), (std::vector<size_t>{2, 5}));
    EXPECT_TRUE(set_once_due(&writes, 104).empty());
    EXPECT_FALSE(set_once_waiting(writes));
}
