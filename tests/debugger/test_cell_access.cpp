// Cell access through UnpackVar, the walk over the table and the size of
// the retained variables, on a table with all three cell kinds and on the
// bell's own table.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_table.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"

namespace {

// These tests pin down how a table entry is turned into a value address, a storage address and a
// flags byte. Most of them run on a small test table put in place by a fixture, read entries
// through one helper around UnpackVar, and set the flags directly in the cells beforehand. The
// walk and the retained size are then checked against the same cells. The last tests use the
// bell's own table, so the fixture has to hand that back when it is done.
struct Unpacked {
    void *value;
    void *storage;
    uint8_t flags;
};

// The preset goes in through the storage argument, which UnpackVar may leave as it is. The flags
// start at 0xEE, so a reported 0 proves that the byte was written.
Unpacked unpack(uint32_t index, void *preset = nullptr) {
    Unpacked u = {nullptr, preset, 0xEE};
    u.value = UnpackVar(&test_table[index], &u.storage, &u.flags);
    return u;
}

class CellAccess : public ::testing::Test {
protected:
    void SetUp() override { install_test_table(); }
    // A null table selects the bell's own table again, which the BellTable tests below rely on.
    void TearDown() override { debug_use_table(nullptr, 0); }
};

TEST_F(CellAccess, ValueCellReportsItsOwnValueAndFlags) {
    test_cells.flag.flags = DEBUG_FLAG | FORCE_FLAG;
    const Unpacked u = unpack(kFlag);
    EXPECT_EQ(u.value, &test_cells.flag);
    EXPECT_EQ(u.storage, &test_cells.flag);
    EXPECT_EQ(u.flags, DEBUG_FLAG | FORCE_FLAG);
}

TEST_F(CellAccess, ReferenceCellReportsTheTargetUnlessForced) {
    test_cells.time_ref.flags = DEBUG_FLAG;
    Unpacked u = unpack(kTimeRefIdx);
    EXPECT_EQ(u.value, &test_cells.time_target);
    EXPECT_EQ(u.storage, &test_cells.time_target);
    EXPECT_EQ(u.flags, DEBUG_FLAG);

    // Forcing a reference splits the two addresses: the value moves to the copy inside the cell,
    // while storage still names the target.
    test_cells.time_ref.flags = DEBUG_FLAG | FORCE_FLAG;
    u = unpack(kTimeRefIdx);
    EXPECT_EQ(u.value, &test_cells.time_ref.forced) << "the forced value is reported";
    EXPECT_EQ(u.storage, &test_cells.time_target) << "storage stays the target";
    EXPECT_EQ(u.flags, DEBUG_FLAG | FORCE_FLAG) << "no OUTPUT_FLAG on a plain reference";
}

TEST_F(CellAccess, OutputReferenceReportsOutputFlagButNeverStoresIt) {
    // The cell's own flags are 0 here, so the reported OUTPUT_FLAG can only come from the entry's
    // type code.
    Unpacked u = unpack(kTextOut);
    EXPECT_EQ(u.flags, OUTPUT_FLAG);
    EXPECT_EQ(u.value, &test_cells.text_target);
    EXPECT_EQ(test_cells.text_out.flags, 0) << "the stored byte is unchanged";

    test_cells.count_out.flags = RETAIN_FLAG | DEBUG_FLAG | FORCE_FLAG;
    u = unpack(kCountOut);
    EXPECT_EQ(u.flags, RETAIN_FLAG | DEBUG_FLAG | FORCE_FLAG | OUTPUT_FLAG);
    EXPECT_EQ(u.value, &test_cells.count_out.forced);
    EXPECT_EQ(u.storage, &test_cells.count_target);
    EXPECT_EQ(test_cells.count_out.flags, RETAIN_FLAG | DEBUG_FLAG | FORCE_FLAG);
}

TEST_F(CellAccess, CodesAboveTheLastValidReportNothing) {
    // With all bits set in the cell, a reported 0 shows that the cell's flags are not passed on
    // for this code.
    test_cells.beyond.flags = 0xFF;
    int marker = 0;
    for (uint32_t index : {uint32_t{kSkipped}, uint32_t{kBeyond}}) {
        Unpacked u = unpack(index);
        EXPECT_EQ(u.value, nullptr);
        EXPECT_EQ(u.storage, nullptr);
        EXPECT_EQ(u.flags, 0);
        // Whatever the caller preset comes back, untouched.
        u = unpack(index, &marker);
        EXPECT_EQ(u.value, &marker);
        EXPECT_EQ(u.storage, &marker);
    }
    EXPECT_EQ(talvane::type_size(TYPE_CODE_SKIP), 0u);
    EXPECT_EQ(talvane::type_size(TYPE_CODE_SKIP + 1), 0u);
}

TEST(TypeCodes, OnlyTheLongStringRangesHaveSizesAboveTheTableFormatsCodes) {
    // Codes above 60 stay without a value, but for this library's long
    // strings: 0x10000 * (kind + 1) + n, with n from 127 to 65535.
    struct Case {
        uint32_t code;
        uint32_t size;  // 0: no value, every pass leaves the entry alone
        uint32_t kind;
    };
    // A long string takes 2 length bytes, n characters and a NUL, so n = 127 gives 130 and n = 250
    // gives 253.
    const Case cases[] = {
        {61, 0, 0},
        {0xFFFFu, 0, 0},
        {TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 126u), 0, 0},  // as long as a STRING: no long string
        {TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 127u), 130, TYPE_KIND_VALUE},
        {TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 65535u), 65538, TYPE_KIND_VALUE},
        {TYPE_CODE_LONG_STRING(TYPE_KIND_REF, 250u), 253, TYPE_KIND_REF},
        {TYPE_CODE_LONG_STRING(TYPE_KIND_OUTPUT_REF, 250u), 253, TYPE_KIND_OUTPUT_REF},
        {TYPE_CODE_LONG_STRING(TYPE_KIND_COUNT, 250u), 0, 0},  // no fourth kind
        {0xFFFFFFFFu, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(talvane::type_size(c.code), c.size) << c.code;
        EXPECT_EQ(talvane::is_traceable_code(c.code), c.size != 0) << c.code;
        if (c.size != 0) {
            EXPECT_EQ(talvane::type_kind(c.code), c.kind) << c.code;
            EXPECT_EQ(talvane::string_length_bytes(c.code), 2u) << c.code;
            EXPECT_FALSE(talvane::is_valid_code(c.code)) << "not one of the table format's codes";
        }
    }
}

// The callback receives only the descriptor, so the result is collected outside it and must be
// cleared before each walk.
std::vector<const VarDescriptor *> visited;
void record(const VarDescriptor *d) { visited.push_back(d); }

TEST_F(CellAccess, WalkSkipsOnlyTheSkipCodeInIndexOrder) {
    visited.clear();
    __for_each_variable_do(record);
    // Comparing descriptor addresses in sequence checks the order of the walk as well as what it
    // leaves out.
    std::vector<const VarDescriptor *> expected;
    for (uint32_t i = 0; i < kTestCount; ++i) {
        if (i != kSkipped) expected.push_back(&test_table[i]);
    }
    EXPECT_EQ(visited, expected) << "code 61 is visited, code 60 is not";
    __for_each_variable_do(nullptr);  // no callback: nothing to do, no crash
}

TEST_F(CellAccess, RetainSizeSumsTheRetainedEntriesAfresh) {
    EXPECT_EQ(GetRetainSize(), 0u);
    test_cells.flag.flags = RETAIN_FLAG;
    test_cells.text_out.flags = RETAIN_FLAG | DEBUG_FLAG;
    test_cells.limit_ref.flags = RETAIN_FLAG;
    test_cells.skipped.flags = RETAIN_FLAG;  // passed over
    test_cells.beyond.flags = RETAIN_FLAG;   // reports no flags
    // The string counts with its full 127 bytes whatever its current length, beside 1 for the flag
    // and 4 for the limit.
    EXPECT_EQ(GetRetainSize(), 1u + 127u + 4u);
    EXPECT_EQ(GetRetainSize(), 1u + 127u + 4u) << "a second call does not add to the first";
    EXPECT_EQ(retain_size, 132u);
}

// This holds only while no earlier test in the process has set the retain marks, because
// config_init__ keeps marks that are already there.
TEST(BellTable, NothingIsRetainedAsCompiled) {
    config_init__();
    EXPECT_EQ(GetRetainSize(), 0u);
}

TEST(BellTable, EveryEntryRetainedGives226Bytes) {
    PROGRAM0_init__(&RES0__INSTANCE0, 1);
    EXPECT_EQ(GetRetainSize(), 226u);
    config_init__();  // a later init without the mark keeps it
    EXPECT_EQ(GetRetainSize(), 226u);
}

TEST(BellTable, TooLargeATableIsRefused) {
    // Both entries name the same cell, yet each counts: 2 * 127 = 254 is over the limit, and a
    // single 127 fits.
    std::vector<VarDescriptor> big(2, VarDescriptor{&test_cells.text_out, kStringOutput});
    EXPECT_FALSE(debug_use_table(big.data(), 2)) << "254 bytes do not fit into 226";
    EXPECT_TRUE(debug_use_table(big.data(), 1));
    EXPECT_TRUE(debug_use_table(nullptr, 0));
}

}  // namespace
