// The trace files: a Value Change Dump (IEEE 1364) for waveform viewers such
// as GTKWave, and a CSV file with one row per trace.
//
// VCD: the variables sit in scopes named after their path (RES0, INSTANCE0,
// BELL0, ...). BOOL is a 1-bit wire; integers are vectors of their width
// (integer for signed types, reg for unsigned ones); TIME, REAL and LREAL are
// real (a TIME in milliseconds); STRING uses the string variables that
// GTKWave reads (an extension of the format). The time of a trace is its
// tick times the cycle period, in the largest unit of 1 ms, 1 us or 1 ns
// that divides the period (1 ms for the bell's 20 ms).
//
// CSV: a header row "tick" and the paths, then per trace its tick and each
// value in the form --force reads (TRUE, 5, T#100ms, 'text').
//
// Each writer counts its bytes and says, after its header and after each
// trace, how many are complete: whoever flushes the file (the run, for the
// monitor's downloads) may offer that many, which always end at a whole
// trace, while the writing thread goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/names.h"
#include "host/trace.h"

namespace host {

struct VcdWriter {
    FILE *file = nullptr;
    const NameTable *table = nullptr;
    const TraceLayout *layout = nullptr;
    uint64_t period_ns = 0;
    uint64_t unit_ns = 1000000;
    std::vector<std::string> ids;
    std::vector<uint8_t> last_sample;
    bool dumped = false;
    uint64_t last_time = 0;
    uint64_t written = 0;                 // bytes written so far (the writing thread's)
    std::atomic<uint64_t> complete{0};    // of those, the bytes up to the end of the last whole trace
};

// Writes the header. `comment` goes into a $comment section.
void vcd_begin(VcdWriter *writer, FILE *file, const NameTable &table, const TraceLayout &layout,
               uint64_t period_ns, const std::string &date, const std::string &comment);
// One decoded trace at its widened tick.
void vcd_sample(VcdWriter *writer, uint64_t tick, const std::vector<uint8_t> &sample);
// The run's end: a last time stamp at `end_tick` (the end of the last
// cycle's period), so that a viewer shows the last values lasting to the
// end of the run rather than ending at the last change. Nothing when no
// trace was written or the time is not later than the last one.
void vcd_end(VcdWriter *writer, uint64_t end_tick);
// The VCD identifier of the n-th variable (printable ASCII, base 94).
std::string vcd_identifier(size_t n);

struct CsvWriter {
    FILE *file = nullptr;
    const NameTable *table = nullptr;
    const TraceLayout *layout = nullptr;
    uint64_t written = 0;               // bytes written so far (the writing thread's)
    std::atomic<uint64_t> complete{0};  // of those, the bytes up to the end of the last whole row
};

void csv_begin(CsvWriter *writer, FILE *file, const NameTable &table, const TraceLayout &layout);
void csv_sample(CsvWriter *writer, uint64_t tick, const std::vector<uint8_t> &sample);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string &text);

}  // namespace host
