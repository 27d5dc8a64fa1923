// Decoding the trace buffer, and counting the traces that were missed.
//
// A trace holds the value of every registered entry (traced or forced: a
// forced entry is traced too) in ascending index order, packed: each value
// takes its type's size, a STRING its length byte plus that many characters,
// a long string its 16-bit length plus that many characters.
// A sample keeps each value at a fixed offset and full size, so that values
// compare and format without knowing where they sat in the trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/names.h"
#include "host/values.h"

namespace host {

struct TraceField {
    size_t entry;    // position in the name table
    ValueType type;
    size_t offset;   // in a sample's bytes
    bool forced;
    bool packed_string;  // a STRING or long string code: travels as length + characters
};

struct TraceLayout {
    std::vector<TraceField> fields;  // ascending table index
    size_t sample_bytes = 0;         // sum of the fields' full sizes
    size_t max_trace_bytes = 0;      // the longest trace these fields can give
};

// `entries`: positions in the table, any order, no duplicates.
TraceLayout make_layout(const NameTable &table, const std::vector<size_t> &entries,
                        const std::vector<bool> &forced);

// Decodes a trace into `sample` (layout.sample_bytes long). False when the
// trace does not hold exactly the layout's values.
bool decode_trace(const TraceLayout &layout, const uint8_t *data, size_t size, std::vector<uint8_t> *sample);

// The bytes of field i in a sample, and their length (a STRING's used part).
size_t field_length(const TraceField &field, const uint8_t *sample);
// Whether a field's value differs between two samples.
bool field_changed(const TraceField &field, const uint8_t *before, const uint8_t *after);

// Ticks of successive traces, widened past the wrap of the 32-bit counter (or
// of greatest_tick_count__ when it is set), and the cycles skipped between
// them.
struct TickCounter {
    uint64_t wrap = uint64_t{1} << 32;
    bool started = false;
    uint32_t last_raw = 0;
    uint64_t base = 0;
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t traces = 0;
    uint64_t missed = 0;
};
void tick_counter_init(TickCounter *counter, uint32_t greatest_tick_count);
// Records one trace; returns its widened tick.
uint64_t tick_counter_add(TickCounter *counter, uint32_t tick);

// The cycles run between two readings of __tick, `before` and `after`.
// Without greatest_tick_count__ (0) the tick counts every cycle and wraps at
// 2^32 only, so the difference is exact. With it the tick counts modulo G,
// and the difference tells the cycles only modulo G: of the counts with that
// remainder, the one nearest `estimate` is taken (the lower on a tie), which
// is exact whenever the estimate is off by less than G/2 cycles.
uint64_t cycles_between(uint32_t before, uint32_t after, uint32_t greatest_tick_count, uint64_t estimate);

}  // namespace host
