// Decoding the trace buffer, and counting the traces that were missed.
#include "host/trace.h"

#include <algorithm>
#include <cstring>

#include "talvane/types.hpp"

namespace host {

// Each position is paired with its forced flag before sorting, so the flag moves with its entry;
// an entry past the end of `forced` counts as not forced.
TraceLayout make_layout(const NameTable &table, const std::vector<size_t> &entries,
                        const std::vector<bool> &forced) {
    std::vector<std::pair<size_t, bool>> chosen;
    for (size_t k = 0; k < entries.size(); ++k) chosen.emplace_back(entries[k], k < forced.size() && forced[k]);
    std::sort(chosen.begin(), chosen.end(), [&](const auto &a, const auto &b) {
        return table.entries[a.first].index < table.entries[b.first].index;
    });
    TraceLayout layout;
    for (const auto &choice : chosen) {
        TraceField field;
        field.entry = choice.first;
        field.type = value_type_of(table.entries[choice.first]);
        // The offset is the sum of the sizes placed so far, without padding: sizes 1, 4 and 2 give
        // offsets 0, 1 and 5 and a 7-byte sample.
        field.offset = layout.sample_bytes;
        field.forced = choice.second;
        // By the code, as the debugger decides what a trace carries.
        field.packed_string = talvane::string_length_bytes(table.entries[choice.first].type_code) != 0;
        layout.sample_bytes += field.type.size;
        layout.max_trace_bytes += field.type.size;
        layout.fields.push_back(field);
    }
    return layout;
}

bool decode_trace(const TraceLayout &layout, const uint8_t *data, size_t size, std::vector<uint8_t> *sample) {
    // Zeroing first leaves the bytes after a short string 0 rather than those of an earlier
    // sample.
    sample->assign(layout.sample_bytes, 0);
    size_t at = 0;
    for (const TraceField &field : layout.fields) {
        size_t length = field.type.size;
        if (field.packed_string) {
            // A string travels as its length field and that many
            // characters, never more than its capacity.
            const uint32_t length_field = string_length_field(field.type);
            if (length_field > size - at) return false;
            // The limit passed here is the string's capacity, not the bytes left in the trace, so
            // the check below must come before the copy.
            length = length_field + string_length(field.type, data + at, string_capacity(field.type) + length_field);
        }
        if (length > size - at) return false;
        memcpy(sample->data() + field.offset, data + at, length);
        at += length;
    }
    return at == size;
}

size_t field_length(const TraceField &field, const uint8_t *sample) {
    if (!field.packed_string) return field.type.size;
    return string_length_field(field.type) + string_length(field.type, sample + field.offset, field.type.size);
}

bool field_changed(const TraceField &field, const uint8_t *before, const uint8_t *after) {
    size_t a = field_length(field, before);
    size_t b = field_length(field, after);
    // Lengths are compared first, so one length serves for both sides and bytes past a string's
    // end never count as a change.
    return a != b || memcmp(before + field.offset, after + field.offset, a) != 0;
}

void tick_counter_init(TickCounter *counter, uint32_t greatest_tick_count) {
    *counter = TickCounter();
    if (greatest_tick_count != 0) counter->wrap = greatest_tick_count;
}

uint64_t tick_counter_add(TickCounter *counter, uint32_t tick) {
    if (!counter->started) {
        counter->started = true;
        counter->last_raw = tick;
        counter->first = counter->last = tick;
        counter->traces = 1;
        return tick;
    }
    // The counter only moves forward; a smaller tick means it wrapped.
    if (tick < counter->last_raw) counter->base += counter->wrap;
    counter->last_raw = tick;
    // With a wrap of 100, tick 98 followed by 1 raises base to 100 and widens to 101, so 2 cycles
    // were missed. A gap of a whole wrap or more cannot be seen here.
    uint64_t widened = counter->base + tick;
    if (widened > counter->last + 1) counter->missed += widened - counter->last - 1;
    counter->last = widened;
    counter->traces += 1;
    return widened;
}

uint64_t cycles_between(uint32_t before, uint32_t after, uint32_t greatest_tick_count, uint64_t estimate) {
    if (greatest_tick_count == 0) return static_cast<uint32_t>(after - before);
    const uint64_t g = greatest_tick_count;
    // Adding g before subtracting keeps the unsigned value from going below zero: with g = 100, 98
    // to 3 gives 5.
    const uint64_t remainder = (after % g + g - before % g) % g;
    if (estimate <= remainder) return remainder;
    // remainder + k * g for the k nearest the estimate.
    uint64_t k = (estimate - remainder) / g;
    // With g = 100, remainder 5 and estimate 260, low is 205; 305 is nearer (45 against 55) and is
    // returned.
    uint64_t low = remainder + k * g;
    return estimate - low <= low + g - estimate ? low : low + g;
}

}  // namespace host
