// The monitor's messages: what the server sends to a page (JSON texts) and
// the writing requests it accepts from one (JSON bodies), checked against
// the run's variable table.
//
// To the page, over the WebSocket:
//   hello   once, at the connection: the table (index, path, IEC type,
//           whether it is retained, the trace field that carries it or
//           null), the cycle period, the library's name;
//   update  at the server's pace: the newest value of every field, the
//           marks (followed, forced), the samples of the followed fields
//           since the page's last update (as numbers, for the waveform;
//           `gap` counts samples the page was too slow to get), the new log
//           records and the cycle statistics.
// From the page, as POST bodies:
//   /api/force    {"variable": NAME, "value": TEXT}  (TEXT as --force reads it)
//   /api/release  {"variable": NAME}
//   /api/trace    {"variable": NAME, "traced": true|false}
//   /api/log      {"level": 0..3 or a level name, "text": TEXT}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/monitor/hub.h"
#include "host/names.h"
#include "host/trace.h"
#include "host/values.h"
#include "talvane/stats.h"

namespace host {
namespace monitor {

// The value as a number for the waveform: BOOL 0 or 1, integers, reals,
// TIME in seconds. False for STRING and opaque values.
bool sample_number(const ValueType &type, const uint8_t *bytes, double *out);

struct HelloInfo {
    std::string library;
    uint64_t period_ns = 0;
    bool vcd = false;  // downloads offered
    bool csv = false;
};
std::string hello_message(const NameTable &table, const TraceLayout &layout, const HelloInfo &info);

// The parts of an update that do not depend on the reader: cycle figures.
struct RunFigures {
    uint64_t cycles = 0;
    bool has_stats = false;
    CycleStats stats = {};
};
std::string update_message(const TraceLayout &layout, const HubRead &read, const RunFigures &figures);

// A JSON error body: {"error": TEXT}.
std::string error_body(const std::string &text);

// set: a force that the server releases after one cycle (set_once.h).
enum class RequestKind { force, release, trace, log, set };

struct Request {
    RequestKind kind = RequestKind::force;
    size_t field = 0;             // force, release, trace
    std::vector<uint8_t> value;   // force: the value's bytes
    bool traced = false;          // trace
    int level = 0;                // log
    std::string text;             // log
};

// Parses and checks a request body. On failure `error` is the message for
// the page (beside the input it came from) and nothing is to change.
bool parse_request(RequestKind kind, const std::string &body, const NameTable &table, const TraceLayout &layout,
                   Request *request, std::string *error);

}  // namespace monitor
}  // namespace host
