// Exports that take addresses accept a null one, as a host written in any
// language may pass: nothing is read or written through it, and the call
// still does the rest of its work.
#include <cstdint>

#include <gtest/gtest.h>

#include "support/runtime_semaphores.h"
#include "application/bell/bell.h"
#include "talvane/talvane.h"

namespace {

TEST(NullArguments, CrcOfNoBytesContinuesTheSum) {
    for (uint32_t initial : {0u, 0x1234u, 0xFFFFFFFFu}) {
        EXPECT_EQ(GenerateCRC32Sum(nullptr, 16, initial), initial);
        EXPECT_EQ(GenerateCRC32Sum(nullptr, 0, initial), initial);
    }
}

TEST(NullArguments, TimeReadingWithoutAPlaceStillUpdatesTheRecord) {
    timetmp.time = 0;
    PLC_GetTime(nullptr);
    EXPECT_NE(timetmp.time, 0);
}

TEST(NullArguments, WaitForATraceWithoutAPlaceForTheTick) {
    EXPECT_EQ(WaitDebugData(nullptr), 1) << "no semaphore before the start: the wait fails";
    create_runtime_semaphores();
    InitiateDebugTransfer();
    EXPECT_EQ(WaitDebugData(nullptr), 0) << "the pending signal is taken";
    close_runtime_semaphores();
}

TEST(NullArguments, UnpackWithoutAnEntryOrPlacesReportsNothing) {
    void *storage = nullptr;
    uint8_t flags = 0xFF;
    EXPECT_EQ(UnpackVar(nullptr, &storage, &flags), nullptr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(UnpackVar(nullptr, nullptr, nullptr), nullptr);

    // A real entry without places for storage and flags: the value address only.
    const VarDescriptor bell_out = {&RES0__INSTANCE0.BELL_OUT, TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_BOOL)};
    EXPECT_EQ(UnpackVar(&bell_out, nullptr, nullptr), &RES0__INSTANCE0.BELL_OUT);
    ResetDebugVariablesIterator(nullptr);
}

}  // namespace
