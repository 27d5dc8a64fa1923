// The once-per-place run-time error: one record per place and start, its
// text, and the runtime's start counting that lets a place log again.
#include <gtest/gtest.h>

#include <string>

#include "runtime/st_fault.h"
#include "talvane/sdk.h"

namespace {

std::string last_critical() {
    const uint32_t count = GetLogCount(LOG_CRITICAL);
    if (count == 0) return "";
    char buf[300];
    uint32_t tick = 0;
    uint32_t sec = 0, nsec = 0;
    uint32_t size = GetLogMessage(LOG_CRITICAL, count - 1, buf, sizeof buf, &tick, &sec, &nsec);
    return std::string(buf, size < sizeof buf ? size : sizeof buf);
}

TEST(StFault, OneRecordPerPlaceUntilTheNextStart) {
    TalvaneStSite a = TALVANE_ST_SITE("PROGRAM0", 12, "division by zero");
    TalvaneStSite b = TALVANE_ST_SITE("PUMP", 4000000000u, "array index out of range");
    const uint32_t before = GetLogCount(LOG_CRITICAL);

    EXPECT_EQ(talvane_st_fault(&a), 1);
    EXPECT_EQ(last_critical(), "PROGRAM0 line 12: division by zero");
    EXPECT_EQ(talvane_st_fault(&a), 0);
    EXPECT_EQ(talvane_st_fault(&b), 1);
    EXPECT_EQ(last_critical(), "PUMP line 4000000000: array index out of range");
    EXPECT_EQ(talvane_st_fault(nullptr), 0);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 2u);

    // A new start: each place logs once more.
    st_fault_new_start();
    EXPECT_EQ(talvane_st_fault(&b), 1);
    EXPECT_EQ(talvane_st_fault(&b), 0);
    EXPECT_EQ(talvane_st_fault(&a), 1);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 4u);

    // A site without a description still logs a readable record.
    TalvaneStSite bare = TALVANE_ST_SITE(nullptr, 0, nullptr);
    EXPECT_EQ(talvane_st_fault(&bare), 1);
    EXPECT_EQ(last_critical(), "? line 0: ?");
}

// One place of generated code: the site is the expansion's own.
IEC_DINT divide_here(IEC_DINT a, IEC_DINT b) {
    return talvane::st::div(a, b, TALVANE_ST_FAULT_SITE("FN", 7));
}

TEST(StFault, ASiteExpressionIsOnePlace) {
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(divide_here(i, 0), 0);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 1u);
    EXPECT_EQ(last_critical(), "FN line 7: division by zero");
    // Another place on the same line is another site.
    EXPECT_EQ(talvane::st::mod<IEC_INT>(1, 0, TALVANE_ST_FAULT_SITE_WHAT("FN", 7, "modulo by zero")), 0);
    EXPECT_EQ(last_critical(), "FN line 7: modulo by zero");
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 2u);
}

TEST(StFault, EveryStartOfTheRuntimeCounts) {
    const uint32_t first = st_fault_start_number();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
    EXPECT_EQ(st_fault_start_number(), first + 2);
}

}  // namespace
