// Trace decoding: arbitrary trace bytes against a names table made from the
// input (any of the value types, any type codes, also ones the host does not
// know). A trace that decodes is exactly the layout's values: encoded again
// from the sample it gives the same bytes; each value has a length within
// its type and prints without a control character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "host/text.h"
#include "host/trace.h"
#include "host/values.h"

using namespace host;

namespace {

const char *const kTypeNames[] = {"BOOL",  "SINT",  "INT",   "DINT", "LINT",  "USINT",  "UINT", "UDINT",
                                  "ULINT", "BYTE",  "WORD",  "DWORD", "LWORD", "REAL",  "LREAL", "TIME",
                                  "STRING", "DATE", "WSTRING"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    NameTable table;
    std::vector<size_t> chosen;
    std::vector<bool> forced;
    const size_t count = in.ConsumeIntegralInRange<size_t>(1, 24);
    for (size_t i = 0; i < count; ++i) {
        VarEntry e;
        e.index = static_cast<uint32_t>(i * 2 + in.ConsumeIntegralInRange<uint32_t>(0, 1));
        e.path = "RES0.V" + std::to_string(i);
        e.iec_type = kTypeNames[in.ConsumeIntegralInRange<size_t>(0, sizeof kTypeNames / sizeof kTypeNames[0] - 1)];
        // The table format's codes and the skip code, or a long string's.
        e.type_code = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 61)
                                       : TYPE_CODE_LONG_STRING(in.ConsumeIntegralInRange<uint32_t>(0, 2),
                                                               in.ConsumeIntegralInRange<uint32_t>(120, 300));
        e.size = type_size_of_code(e.type_code);
        table.entries.push_back(e);
        if (traceable(e) && in.ConsumeBool()) {
            chosen.push_back(i);
            forced.push_back(in.ConsumeBool());
        }
    }
    const TraceLayout layout = make_layout(table, chosen, forced);
    const std::vector<uint8_t> trace = in.ConsumeRemainingBytes<uint8_t>();
    std::vector<uint8_t> sample;
    if (!decode_trace(layout, trace.data(), trace.size(), &sample)) return 0;
    if (sample.size() != layout.sample_bytes || trace.size() > layout.max_trace_bytes) abort();
    std::vector<uint8_t> again;
    for (const TraceField &field : layout.fields) {
        const size_t length = field_length(field, sample.data());
        if (length > field.type.size) abort();
        again.insert(again.end(), sample.begin() + static_cast<long>(field.offset),
                     sample.begin() + static_cast<long>(field.offset + length));
        if (has_control(printable(format_value(field.type, sample.data() + field.offset, length)))) abort();
        if (field_changed(field, sample.data(), sample.data())) abort();
    }
    if (again != trace) abort();
    return 0;
}
