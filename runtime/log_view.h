// Views of the log's private state for tests: where the cursor stands, and the
// ring's raw bytes (to check where records lie, or to plant stale bytes).
// Not exported, and not used by the runtime itself.
#pragma once

#include <cstdint>

// The write offset of a level (0 for a level of 4 or more).
uint32_t log_write_offset(uint8_t level);
// The 16 384 bytes of a level's ring (null for a level of 4 or more).
uint8_t *log_ring(uint8_t level);
// Puts a level's cursor anywhere (the fuzzer's way to an arbitrary ring):
// `offset` (taken modulo 16 384) and `count` as one word. Nothing happens
// for a level of 4 or more.
void log_set_cursor(uint8_t level, uint32_t offset, uint32_t count);
