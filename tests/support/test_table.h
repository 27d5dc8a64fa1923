// A small variable table of the test's own, with all three cell kinds, for
// the debugger's cell access, registration and cycle passes (the bell has
// value cells only). Installed in place of the application's table through
// debug_use_table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "debugger/table_override.h"
#include "debugger/var_types.h"
#include "talvane/debug.h"

#pragma pack(push, 1)
// A reference or output reference cell: target address, flags, forced value.
template <typename T>
struct RefCell {
    T *target;
    uint8_t flags;
    T forced;
};
#pragma pack(pop)

static_assert(offsetof(RefCell<TimeSpec>, flags) == talvane::kRefFlagsOffset, "ref cell layout");
static_assert(offsetof(RefCell<TimeSpec>, forced) == talvane::kRefForcedOffset, "ref cell layout");

// Codes of the entries below.
constexpr uint32_t kBoolValue = TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_BOOL);            // 15
constexpr uint32_t kTimeRef = TYPE_CODE(TYPE_KIND_REF, TYPE_BASE_TIME);                // 30
constexpr uint32_t kStringOutput = TYPE_CODE(TYPE_KIND_OUTPUT_REF, TYPE_BASE_STRING);  // 56
constexpr uint32_t kUintOutput = TYPE_CODE(TYPE_KIND_OUTPUT_REF, TYPE_BASE_UINT);      // 47, 2 bytes
constexpr uint32_t kSintValue = TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_SINT);            // 2
constexpr uint32_t kDintRef = TYPE_CODE(TYPE_KIND_REF, TYPE_BASE_DINT);                // 24, 4 bytes

// The cells and the targets the reference cells designate.
struct TestCells {
    BoolCell flag;                   // 0: value cell
    TimeSpec time_target;            //    target of 1
    RefCell<TimeSpec> time_ref;      // 1: reference cell
    StringValue text_target;         //    target of 2
    RefCell<StringValue> text_out;   // 2: output reference cell
    BoolCell skipped;                // 3: code 60
    BoolCell beyond;                 // 4: code 61
    uint16_t count_target;           //    target of 5
    RefCell<uint16_t> count_out;     // 5: output reference cell, 2 bytes
    SintCell level;                  // 6: value cell
    int32_t limit_target;            //    target of 7
    RefCell<int32_t> limit_ref;      // 7: reference cell, 4 bytes
};

enum TestIndex : uint32_t {
    kFlag = 0, kTimeRefIdx, kTextOut, kSkipped, kBeyond, kCountOut, kLevel, kLimitRef, kTestCount
};

inline TestCells test_cells;

inline const VarDescriptor test_table[kTestCount] = {
    {&test_cells.flag, kBoolValue},
    {&test_cells.time_ref, kTimeRef},
    {&test_cells.text_out, kStringOutput},
    {&test_cells.skipped, TYPE_CODE_SKIP},
    {&test_cells.beyond, TYPE_CODE_SKIP + 1},
    {&test_cells.count_out, kUintOutput},
    {&test_cells.level, kSintValue},
    {&test_cells.limit_ref, kDintRef},
};

// Sum of the type sizes: 1 + 8 + 127 + 2 + 1 + 4.
constexpr uint32_t kTestTableSize = 143;

// Fills the cells with recognisable values, binds the references and
// installs the table.
inline void install_test_table() {
    test_cells = TestCells{};
    test_cells.flag.value = 1;
    test_cells.time_target = {5, 250000000};
    test_cells.time_ref.target = &test_cells.time_target;
    test_cells.time_ref.forced = {0, 0};
    test_cells.text_target.len = 5;
    memcpy(test_cells.text_target.body, "hello", 5);
    test_cells.text_out.target = &test_cells.text_target;
    test_cells.skipped.value = 0x5A;
    test_cells.beyond.value = 0xA5;
    test_cells.count_target = 0x1234;
    test_cells.count_out.target = &test_cells.count_target;
    test_cells.level.value = -7;
    test_cells.limit_target = -100000;
    test_cells.limit_ref.target = &test_cells.limit_target;
    debug_use_table(test_table, kTestCount);
}

inline StringValue make_string(const char *text) {
    StringValue s{};
    s.len = static_cast<int8_t>(strlen(text));
    memcpy(s.body, text, strlen(text));
    return s;
}
