// A test library that lets the Python module's tests compare its readers
// with the host's C++ ones on the same input, and its ctypes records with
// the C layouts. It holds the runtime's log (with the bell's objects) and the
// host's names, values and log readers, and exports plain C calls that hand
// back text; the Python test calls both sides and compares the texts. Each
// call's answer stays valid until the next call.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/log_reader.h"
#include "host/names.h"
#include "host/trace.h"
#include "host/values.h"
#include "runtime/log_view.h"
#include "talvane/debug.h"
#include "talvane/host.h"
#include "talvane/stats.h"
#include "talvane/types.h"

#define CONFORM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string answer;

const char *give(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

std::string hex(const uint8_t *bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out.empty() ? "-" : out;
}

uint32_t le32(const uint8_t *data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at + i < size ? data[at + i] : 0) << (8 * i);
    return v;
}

void line(std::string *out, const char *key, unsigned long long value) {
    *out += key;
    *out += ' ';
    *out += std::to_string(value);
    *out += '\n';
}

}  // namespace

// "name value" lines: the constants and the size and field offsets of every
// record the Python module lays over C memory, and the type table's rows.
CONFORM_EXPORT const char *conform_abi_facts() {
    std::string out;
    line(&out, "TALVANE_LOG_RING_BYTES", TALVANE_LOG_RING_BYTES);
    line(&out, "TALVANE_LOG_HEADER_BYTES", TALVANE_LOG_HEADER_BYTES);
    line(&out, "TALVANE_LOG_MESSAGE_MAX", TALVANE_LOG_MESSAGE_MAX);
    line(&out, "TALVANE_LOG_MOST_MESSAGES", TALVANE_LOG_MOST_MESSAGES);
    line(&out, "LOG_LEVEL_COUNT", LOG_LEVEL_COUNT);
    line(&out, "CYCLE_STATS_BUCKETS", CYCLE_STATS_BUCKETS);
    line(&out, "STRING_BODY_SIZE", STRING_BODY_SIZE);
    line(&out, "FORCE_FLAG", FORCE_FLAG);
    line(&out, "TYPE_CODE_SKIP", TYPE_CODE_SKIP);
    line(&out, "LONG_STRING_CODE_UNIT", LONG_STRING_CODE_UNIT);
    line(&out, "LONG_STRING_MIN_LENGTH", LONG_STRING_MIN_LENGTH);
    line(&out, "LONG_STRING_MAX_LENGTH", LONG_STRING_MAX_LENGTH);
    line(&out, "LONG_STRING_VALUE_SIZE(300)", LONG_STRING_VALUE_SIZE(300));
    line(&out, "TYPE_CODE_LONG_STRING(2, 300)", TYPE_CODE_LONG_STRING(2, 300));
#define CONFORM_RECORD(type) line(&out, "sizeof " #type, sizeof(type))
#define CONFORM_FIELD(type, field) line(&out, "offsetof " #type "." #field, offsetof(type, field))
    CONFORM_RECORD(TimeSpec);
    CONFORM_FIELD(TimeSpec, tv_sec);
    CONFORM_FIELD(TimeSpec, tv_nsec);
    CONFORM_RECORD(VarDescriptor);
    CONFORM_FIELD(VarDescriptor, cell);
    CONFORM_FIELD(VarDescriptor, type);
    CONFORM_RECORD(CycleTimeStats);
    CONFORM_FIELD(CycleTimeStats, count);
    CONFORM_FIELD(CycleTimeStats, min_ns);
    CONFORM_FIELD(CycleTimeStats, max_ns);
    CONFORM_FIELD(CycleTimeStats, mean_ns);
    CONFORM_FIELD(CycleTimeStats, total_ns);
    CONFORM_FIELD(CycleTimeStats, histogram);
    CONFORM_RECORD(CycleStats);
    CONFORM_FIELD(CycleStats, cycles);
    CONFORM_FIELD(CycleStats, overruns);
    CONFORM_FIELD(CycleStats, missed_expiries);
    CONFORM_FIELD(CycleStats, latency);
    CONFORM_FIELD(CycleStats, execution);
#undef CONFORM_RECORD
#undef CONFORM_FIELD
#define CONFORM_TYPE_ROW(code, name, size, class_) out += "type " #code " " #name " " + std::to_string(size) + "\n";
    TALVANE_TYPE_MAP(CONFORM_TYPE_ROW)
#undef CONFORM_TYPE_ROW
    return give(out);
}

// The host's reading of a names file: "refused" or one line per entry,
// index|path|iec_type|type_code|size|retained|location labels=NAME=VALUE;...
CONFORM_EXPORT const char *conform_names(const char *text, size_t size) {
    host::NameTable table;
    std::string error;
    if (!host::parse_names(std::string(text, size), &table, &error)) return give("refused");
    std::string out;
    for (const host::VarEntry &e : table.entries) {
        out += std::to_string(e.index) + "|" + e.path + "|" + e.iec_type + "|" + std::to_string(e.type_code) + "|" +
               std::to_string(e.size) + "|" + (e.retained ? "1" : "0") + "|" +
               (e.located ? host::location_text(e.location) : "") + " labels=";
        if (e.labels != nullptr) {
            for (size_t k = 0; k < e.labels->size(); ++k) {
                out += (k > 0 ? ";" : "") + (*e.labels)[k].name + "=" + std::to_string((*e.labels)[k].value);
            }
        }
        out += "\n";
    }
    return give(out);
}

// The host's reading of a value's bytes for a variable of `iec_type` and
// `type_code`: "opaque" for a type the host does not decode, else the
// bytes that its printed form reads back to ("refused" when it does not
// read back), a space and the printed form.
CONFORM_EXPORT const char *conform_value(const char *iec_type, uint32_t type_code, const uint8_t *bytes, size_t size) {
    host::VarEntry e;
    e.index = 0;
    e.path = "P.X";
    e.iec_type = iec_type;
    e.type_code = type_code;
    e.size = host::type_size_of_code(type_code);
    const host::ValueType type = host::value_type_of(e);
    if (type.kind == host::ValueKind::opaque) return give("opaque");
    const std::string printed = host::format_value(type, bytes, size);
    std::vector<uint8_t> back;
    std::string error;
    if (!host::parse_value(e, printed, &back, &error)) return give("refused " + printed);
    return give(hex(back.data(), back.size()) + " " + printed);
}

// The host's decoding of a trace made with one entry of each of `count`
// type codes (IEC types `types`), all registered: "refused" when the bytes
// do not hold exactly those values, else one line per value, its bytes in
// hex as the trace carried them.
CONFORM_EXPORT const char *conform_trace(const uint32_t *codes, const char *const *types, size_t count,
                                         const uint8_t *trace, size_t size) {
    host::NameTable table;
    std::vector<size_t> chosen;
    for (size_t i = 0; i < count; ++i) {
        host::VarEntry e;
        e.index = static_cast<uint32_t>(i);
        e.path = "P.V" + std::to_string(i);
        e.iec_type = types[i];
        e.type_code = codes[i];
        e.size = host::type_size_of_code(codes[i]);
        table.entries.push_back(e);
        chosen.push_back(i);
    }
    const host::TraceLayout layout = host::make_layout(table, chosen, std::vector<bool>(count, false));
    std::vector<uint8_t> sample;
    if (!host::decode_trace(layout, trace, size, &sample)) return give("refused");
    std::string out;
    for (const host::TraceField &field : layout.fields) {
        out += hex(sample.data() + field.offset, host::field_length(field, sample.data())) + "\n";
    }
    return give(out);
}

// Sets the four log rings from `data`, in one of two ways of this test's
// own, chosen by the first byte's low bit:
//   0: raw. Byte 1 picks the level, bytes 2-5 its write offset, 6-9 its
//      message count; the rest are the ring's bytes just below the offset
//      (where a reader looks first), the ring's other bytes are byte 0.
//   1: written. The bytes after the first are read as messages, each a
//      control byte (its low two bits the level) and a length byte, then
//      that many bytes of body (fewer at the end); the whole is written
//      1 + (byte 0 >> 1) times with LogMessage, so large inputs wrap the
//      rings. The last message written is left half-written (its header's
//      sequence number spoiled) when byte 0's bit 7 is set, as a writer
//      caught between its reservation and its header leaves it; with bit 6
//      set, a few bytes further back are spoiled too (bytes 1-4 say how far
//      back each one lies), as an overwrite in the middle of the chain.
CONFORM_EXPORT void conform_log_load(const uint8_t *data, size_t size) {
    ResetLogCount();
    const uint8_t first = size > 0 ? data[0] : 0;
    for (uint8_t level = 0; level < LOG_LEVEL_COUNT; ++level) {
        memset(log_ring(level), first, TALVANE_LOG_RING_BYTES);
        log_set_cursor(level, 0, 0);
    }
    if ((first & 1) == 0) {
        const uint8_t level = size > 1 ? data[1] % LOG_LEVEL_COUNT : 0;
        const uint32_t offset = le32(data, size, 2) % TALVANE_LOG_RING_BYTES;
        const uint32_t count = le32(data, size, 6);
        uint8_t *ring = log_ring(level);
        const size_t rest = size > 10 ? size - 10 : 0;
        const size_t placed = rest < TALVANE_LOG_RING_BYTES ? rest : TALVANE_LOG_RING_BYTES;
        for (size_t i = 0; i < placed; ++i) {
            ring[(offset + 2 * TALVANE_LOG_RING_BYTES - placed + i) % TALVANE_LOG_RING_BYTES] = data[10 + i];
        }
        log_set_cursor(level, offset, count);
        return;
    }
    const unsigned rounds = 1u + (first >> 1);
    uint8_t last_level = 0;
    bool wrote = false;
    for (unsigned r = 0; r < rounds; ++r) {
        size_t p = 1;
        while (p + 1 < size) {
            const uint8_t level = data[p] & 3u;
            size_t length = data[p + 1];
            p += 2;
            if (length > size - p) length = size - p;
            LogMessage(level, reinterpret_cast<const char *>(data + p), static_cast<uint32_t>(length));
            last_level = level;
            wrote = true;
            p += length;
        }
    }
    if (wrote && (first & 0x80) != 0) {
        // The newest header ends at the write offset; its seq comes first.
        const uint32_t at = (log_write_offset(last_level) + TALVANE_LOG_RING_BYTES - TALVANE_LOG_HEADER_BYTES) %
                            TALVANE_LOG_RING_BYTES;
        log_ring(last_level)[at] ^= 0x5A;
    }
    if (wrote && (first & 0x40) != 0) {
        for (size_t k = 1; k < 5 && k < size; ++k) {
            const uint32_t back = 1u + static_cast<uint32_t>(data[k]) * 61u;
            const uint32_t at = (log_write_offset(last_level) + TALVANE_LOG_RING_BYTES - back % TALVANE_LOG_RING_BYTES) %
                                TALVANE_LOG_RING_BYTES;
            log_ring(last_level)[at] ^= 0xA5;
        }
    }
}

// The host's log reader over the rings as they stand: one poll that is not
// final, then a final one. One line per record, level index tick tv_sec
// tv_nsec and the text's bytes in hex, then "lost N".
CONFORM_EXPORT const char *conform_log_host_read() {
    host::LogReader reader;
    host::log_reader_init(&reader, GetLogCount, GetLogMessage, LOG_LEVEL_COUNT - 1);
    std::vector<host::LogRecord> records;
    host::log_reader_poll(&reader, false, &records);
    host::log_reader_poll(&reader, true, &records);
    std::string out;
    for (const host::LogRecord &r : records) {
        out += std::to_string(r.level) + " " + std::to_string(r.index) + " " + std::to_string(r.tick) + " " +
               std::to_string(r.tv_sec) + " " + std::to_string(r.tv_nsec) + " " +
               hex(reinterpret_cast<const uint8_t *>(r.text.data()), r.text.size()) + "\n";
    }
    out += "lost " + std::to_string(reader.lost) + "\n";
    return give(out);
}
