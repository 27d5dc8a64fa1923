// The trace files with arbitrary STRING values: a run of traces through the
// VCD and CSV writers, read back (the VCD with the tests' strict reader),
// gives the same values: in the VCD each value at every trace that changed
// it, in the CSV every value of every trace. Path components come from the
// input too, so that names which read as keywords of the format ($end) meet
// the header. What the live view shows of each value carries no control
// character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "host/text.h"
#include "host/values.h"
#include "host/vcd_reader.h"
#include "host/writers.h"

using namespace host;

namespace {

constexpr size_t kStringSize = 127;

// A path component of the characters a names file allows, but no point.
std::string component(FuzzedDataProvider &in) {
    std::string raw = in.ConsumeRandomLengthString(8);
    std::string out;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        out += u > 0x20 && u < 0x7F && c != '"' && c != '.' ? c : '$';
    }
    return out.empty() ? "$end" : out;
}

// A string value's text as the VCD writer escapes it: \xNN back to bytes.
std::string vcd_unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Fields of one CSV line, with "quoted" fields and "" inside them.
std::vector<std::string> csv_fields(const std::string &line) {
    std::vector<std::string> fields(1);
    bool quoted_field = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted_field) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted_field = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted_field = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string text_of(const std::vector<uint8_t> &sample, size_t offset) {
    return std::string(reinterpret_cast<const char *>(sample.data() + offset + 1), sample[offset]);
}

std::string contents(FILE *file) {
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    NameTable table;
    const size_t fields = in.ConsumeIntegralInRange<size_t>(1, 4);
    for (size_t i = 0; i < fields; ++i) {
        VarEntry e;
        e.index = static_cast<uint32_t>(i);
        e.path = "RES0." + component(in) + "." + component(in) + std::to_string(i);
        e.iec_type = "STRING";
        e.type_code = 16;
        e.size = kStringSize;
        table.entries.push_back(e);
    }
    std::vector<size_t> positions;
    for (size_t i = 0; i < fields; ++i) positions.push_back(i);
    const TraceLayout layout = make_layout(table, positions, std::vector<bool>(fields, false));

    // The traces: each value 0 to 126 arbitrary bytes.
    std::vector<std::vector<uint8_t>> samples;
    const size_t traces = in.ConsumeIntegralInRange<size_t>(1, 6);
    for (size_t t = 0; t < traces; ++t) {
        std::vector<uint8_t> sample(layout.sample_bytes, 0);
        for (const TraceField &field : layout.fields) {
            const std::string value = in.ConsumeBool() && t > 0 ? text_of(samples.back(), field.offset)
                                                                : in.ConsumeRandomLengthString(126);
            const size_t length = value.size() > 126 ? 126 : value.size();
            sample[field.offset] = static_cast<uint8_t>(length);
            memcpy(sample.data() + field.offset + 1, value.data(), length);
            if (has_control(printable(format_value(field.type, sample.data() + field.offset,
                                                   field_length(field, sample.data()))))) {
                abort();
            }
        }
        samples.push_back(sample);
    }

    FILE *vcd_file = tmpfile();
    FILE *csv_file = tmpfile();
    if (vcd_file == nullptr || csv_file == nullptr) abort();
    VcdWriter vcd;
    CsvWriter csv;
    vcd_begin(&vcd, vcd_file, table, layout, 20000000, "today", "fuzz");
    csv_begin(&csv, csv_file, table, layout);
    for (size_t t = 0; t < samples.size(); ++t) {
        vcd_sample(&vcd, t + 1, samples[t]);
        csv_sample(&csv, t + 1, samples[t]);
    }
    const std::string vcd_text = contents(vcd_file);
    const std::string csv_text = contents(csv_file);
    fclose(vcd_file);
    fclose(csv_file);

    // The VCD: valid, every variable declared, each change read back.
    VcdFile read = read_vcd(vcd_text);
    if (!read.error.empty() || read.variables.size() != fields) abort();
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const std::string &id = vcd.ids[k];
        if (read.variables.count(id) == 0) abort();
        std::vector<std::string> expected;
        for (size_t t = 0; t < samples.size(); ++t) {
            const std::string value = text_of(samples[t], layout.fields[k].offset);
            if (t == 0 || value != text_of(samples[t - 1], layout.fields[k].offset)) expected.push_back(value);
        }
        const std::vector<VcdChange> &changes = read.changes[id];
        if (changes.size() != expected.size()) abort();
        for (size_t c = 0; c < changes.size(); ++c) {
            if (vcd_unescape(changes[c].value) != expected[c]) abort();
        }
    }

    // The CSV: a header and one row per trace, each value read back by the
    // parser that --force uses.
    std::istringstream lines(csv_text);
    std::string line;
    if (!std::getline(lines, line) || csv_fields(line).size() != fields + 1) abort();
    for (size_t t = 0; t < samples.size(); ++t) {
        if (!std::getline(lines, line)) abort();
        const std::vector<std::string> row = csv_fields(line);
        if (row.size() != fields + 1 || row[0] != std::to_string(t + 1)) abort();
        for (size_t k = 0; k < layout.fields.size(); ++k) {
            std::vector<uint8_t> bytes;
            std::string error;
            if (!parse_value(table.entries[k], row[k + 1], &bytes, &error)) abort();
            if (text_of(bytes, 0) != text_of(samples[t], layout.fields[k].offset)) abort();
        }
    }
    if (std::getline(lines, line)) abort();
    return 0;
}
