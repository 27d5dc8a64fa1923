// The monitor's messages.
#include "host/monitor/messages.h"

#include <nlohmann/json.hpp>

#include "host/log_reader.h"
#include "host/selection.h"
#include "host/text.h"

namespace host {
namespace monitor {

namespace {

using nlohmann::json;

// Texts from the application are made printable (valid UTF-8, no control
// characters) before they go into JSON; dump() would throw on invalid UTF-8
// otherwise, and replacing keeps a stray byte from ending the connection.
std::string dump(const json &value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The switch has no default label, so a compiler can warn when a new kind is missing here. The
// opaque kind leaves the switch and shares the final return with any value outside the
// enumeration.
const char *kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::boolean: return "bool";
        case ValueKind::signed_int: return "int";
        case ValueKind::unsigned_int: return "uint";
        case ValueKind::real: return "real";
        case ValueKind::time: return "time";
        case ValueKind::string: return "string";
        case ValueKind::opaque: break;
    }
    return "opaque";
}

// Times come in as nanoseconds and go out as fractional microseconds: 1500 ns becomes 1.5. The
// histogram has CYCLE_STATS_BUCKETS entries in bucket order, empty buckets included, so a position
// identifies its bucket.
json times_json(const CycleTimeStats &t) {
    json hist = json::array();
    for (int i = 0; i < CYCLE_STATS_BUCKETS; ++i) hist.push_back(t.histogram[i]);
    return json{{"count", t.count},
                {"min_us", static_cast<double>(t.min_ns) / 1e3},
                {"max_us", static_cast<double>(t.max_ns) / 1e3},
                {"mean_us", static_cast<double>(t.mean_ns) / 1e3},
                {"histogram", hist}};
}

// Goes from the request's name to a table position, and from there to a trace field index. `field`
// is written only on success; each failure leaves a message in `error` instead.
bool field_of_name(const json &body, const NameTable &table, const TraceLayout &layout, size_t *field,
                   std::string *error) {
    auto it = body.find("variable");
    if (it == body.end() || !it->is_string()) {
        *error = "the request names no variable";
        return false;
    }
    // The lookup uses the name exactly as sent; only the copy quoted in the error message is made
    // printable.
    const std::string name = it->get<std::string>();
    size_t position = 0;
    std::vector<size_t> candidates;
    Lookup found = find_variable(table, name, &position, &candidates);
    if (found != Lookup::found) {
        *error = lookup_error(table, printable(name), found, candidates);
        return false;
    }
    // A name can be in the table and still have no trace field. The sign has to be tested before
    // the cast, since a negative number would turn into a huge index.
    long k = field_of_entry(layout, position);
    if (k < 0) {
        *error = "variable " + table.entries[position].path + " cannot be traced or forced";
        return false;
    }
    *field = static_cast<size_t>(k);
    return true;
}

}  // namespace

// `bytes` points at the field itself, not at the start of the sample. `out` is left alone when the
// result is false. Integers beyond 2^53 are rounded, as a double cannot hold them all.
bool sample_number(const ValueType &type, const uint8_t *bytes, double *out) {
    // Decoded as everywhere in the host (values.h): little-endian whatever
    // the machine's own order.
    switch (type.kind) {
        case ValueKind::boolean:
            *out = bytes[0] != 0 ? 1.0 : 0.0;
            return true;
        case ValueKind::signed_int: {
            uint64_t raw = get_le(bytes, type.size);
            if (type.size < 8) {
                // For one byte, sign is 0x80. Raw 0xFF becomes 0x7F after the xor, and subtracting
                // 0x80 wraps to all ones, which is -1; raw 0x05 becomes 0x85 and then 5 again.
                // Eight-byte values already fill the word.
                uint64_t sign = uint64_t{1} << (8 * type.size - 1);
                raw = (raw ^ sign) - sign;  // sign-extend
            }
            *out = static_cast<double>(static_cast<int64_t>(raw));
            return true;
        }
        case ValueKind::unsigned_int:
            *out = static_cast<double>(get_le(bytes, type.size));
            return true;
        case ValueKind::real:
            *out = decode_real(bytes, type.size);
            return true;
        case ValueKind::time: {
            // Seconds with the nanoseconds as a fraction: 2 s and 500000000 ns give 2.5.
            TimeSpec t = decode_time(bytes);
            *out = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
            return true;
        }
        case ValueKind::string:
        case ValueKind::opaque: break;
    }
    return false;
}

// Lists the whole table in its own order, including entries that have no trace field. The "field"
// number is the index that update_message uses for its values, marks and series, so both messages
// must be built from the same layout.
std::string hello_message(const NameTable &table, const TraceLayout &layout, const HelloInfo &info) {
    json variables = json::array();
    // Looked up once for all entries: a search per entry would make the
    // hello of a large table quadratic (80 000 variables: seconds).
    const std::vector<long> fields = fields_of_entries(table, layout);
    for (size_t position = 0; position < table.entries.size(); ++position) {
        const VarEntry &entry = table.entries[position];
        long k = fields[position];
        json variable = {{"index", entry.index},
                         {"path", printable(entry.path)},
                         {"type", printable(entry.iec_type)},
                         {"retained", entry.retained},
                         {"location", entry.located ? location_text(entry.location) : ""}};
        // An enumeration's values: the page offers their names for forcing
        // and names a lane's numbers by them.
        if (entry.labels != nullptr) {
            // An array of pairs keeps the order of the labels; a JSON object of this type would
            // sort them by name.
            json labels = json::array();
            for (const EnumLabel &label : *entry.labels) labels.push_back({{"name", label.name}, {"value", label.value}});
            variable["labels"] = labels;
        }
        // The kind comes from the layout's field, so an entry without one gets a null field and
        // counts as opaque.
        if (k >= 0) {
            variable["field"] = k;
            variable["kind"] = kind_name(layout.fields[static_cast<size_t>(k)].type.kind);
        } else {
            variable["field"] = nullptr;
            variable["kind"] = "opaque";
        }
        variables.push_back(variable);
    }
    return dump(json{{"type", "hello"},
                     {"library", printable(info.library)},
                     {"period_ns", info.period_ns},
                     {"downloads", {{"vcd", info.vcd}, {"csv", info.csv}}},
                     {"variables", variables}});
}

// Puts one reader's share of the hub's data together with the run's common figures. It only reads
// its arguments, so the marks, samples and log records must already have been gathered in `read`.
std::string update_message(const TraceLayout &layout, const HubRead &read, const RunFigures &figures) {
    const size_t bytes = layout.sample_bytes;
    json values = json::array();
    for (const TraceField &field : layout.fields) {
        // Before the first sample there are no bytes to decode. Nulls keep the array as long as
        // the field list, so positions still match.
        if (!read.has_latest) {
            values.push_back(nullptr);
            continue;
        }
        const uint8_t *sample = read.latest.data();
        values.push_back(printable(format_value(field.type, sample + field.offset, field_length(field, sample))));
    }
    // These are lists of field indices, not flags: marks 0, 1, 0, 1 give [1, 3]. A mask shorter
    // than the field list counts as unmarked for the rest.
    json followed = json::array(), forced = json::array();
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        if (k < read.shown.size() && read.shown[k] != 0) followed.push_back(k);
        if (k < read.forced.size() && read.forced[k] != 0) forced.push_back(k);
    }
    // Samples of the followed fields that have a number; a STRING is shown
    // in the table only.
    json series = json::object();
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        if (k >= read.shown.size() || read.shown[k] == 0) continue;
        json column = json::array();
        double number = 0;
        for (size_t i = 0; i < read.ticks.size(); ++i) {
            // Samples lie back to back: with 12 bytes per sample and a field at offset 4, its
            // value in sample 2 starts at byte 28.
            const uint8_t *sample = read.samples.data() + i * bytes;
            if (!sample_number(layout.fields[k].type, sample + layout.fields[k].offset, &number)) break;
            column.push_back(number);
        }
        // A column goes out only when it has a number for each tick, so the page can pair the two
        // by position. With no ticks, each followed field gets an empty column. The key is the
        // field index as text, because JSON keys are strings.
        if (column.size() == read.ticks.size()) series[std::to_string(k)] = column;
    }
    json log = json::array();
    for (size_t i = 0; i < read.log.size(); ++i) {
        const LogRecord &record = read.log[i];
        // The whole line is formatted only for its first 12 characters, the time; the text sent
        // below comes from the record itself.
        std::string line = format_log_record(record);  // local time stamp first
        // The records are the last ones before log_next_seq: with a next number of 10 and three
        // records, they get 7, 8 and 9.
        log.push_back({{"seq", read.log_next_seq - read.log.size() + i},
                       {"level", record.level},
                       {"level_name", log_level_name(record.level)},
                       {"tick", record.tick},
                       {"time", line.substr(0, 12)},
                       {"text", printable(record.text)}});
    }
    json stats = {{"traces", read.traces}, {"missed", read.missed}, {"cycles", figures.cycles}};
    // Without statistics the timing keys are absent rather than zero, so the page can tell "not
    // measured" from "none".
    if (figures.has_stats) {
        stats["timed_cycles"] = figures.stats.cycles;
        stats["overruns"] = figures.stats.overruns;
        stats["missed_expiries"] = figures.stats.missed_expiries;
        stats["latency"] = times_json(figures.stats.latency);
        stats["execution"] = times_json(figures.stats.execution);
    }
    return dump(json{{"type", "update"},
                     {"tick", read.latest_tick},
                     {"values", values},
                     {"followed", followed},
                     {"forced", forced},
                     {"samples", {{"first", read.first_seq}, {"gap", read.gap}, {"ticks", read.ticks}, {"series", series}}},
                     {"log", log},
                     {"stats", stats}});
}

// Serializing through dump also escapes quotes and backslashes, so any text leaves the body valid
// JSON.
std::string error_body(const std::string &text) { return dump(json{{"error", printable(text)}}); }

// Fills a local Request and copies it out only at the end, so a refused body leaves `request` as
// it was. Nothing is applied here; the server does that with the result.
bool parse_request(RequestKind kind, const std::string &body, const NameTable &table, const TraceLayout &layout,
                   Request *request, std::string *error) {
    // With exceptions turned off, bad JSON gives a discarded value. A throw would reach
    // server_loop and end the monitor for all clients.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        *error = "the request body is not a JSON object";
        return false;
    }
    Request r;
    r.kind = kind;
    switch (kind) {
        case RequestKind::force:
        // Both kinds are checked alike and differ only in r.kind; the server arranges the release
        // of a set after applying it. The value must be a JSON string: "5" goes on to parse_value,
        // a bare 5 is refused.
        case RequestKind::set: {
            if (!field_of_name(parsed, table, layout, &r.field, error)) return false;
            auto value = parsed.find("value");
            if (value == parsed.end() || !value->is_string()) {
                *error = "the request holds no value text";
                return false;
            }
            // r.field indexes the layout, not the table, so the entry is reached through the
            // field.
            const VarEntry &entry = table.entries[layout.fields[r.field].entry];
            if (!parse_value(entry, value->get<std::string>(), &r.value, error)) return false;
            break;
        }
        case RequestKind::release:
            if (!field_of_name(parsed, table, layout, &r.field, error)) return false;
            break;
        case RequestKind::trace: {
            if (!field_of_name(parsed, table, layout, &r.field, error)) return false;
            // The flag is required and must be a real boolean; 1 or "true" is refused.
            auto traced = parsed.find("traced");
            if (traced == parsed.end() || !traced->is_boolean()) {
                *error = "the request says neither \"traced\": true nor false";
                return false;
            }
            r.traced = traced->get<bool>();
            break;
        }
        case RequestKind::log: {
            auto level = parsed.find("level");
            bool ok = false;
            if (level != parsed.end() && level->is_number_integer()) {
                long long n = level->get<long long>();
                // The range is tested on the wide number, so 4294967297 is refused instead of
                // being narrowed to 1. A level written as 2.0 is no JSON integer and is refused
                // too.
                ok = n >= 0 && n < kLogLevels;
                r.level = static_cast<int>(n);
            } else if (level != parsed.end() && level->is_string()) {
                ok = parse_log_level(level->get<std::string>(), &r.level);
            }
            if (!ok) {
                *error = "the level is not one of CRITICAL, WARNING, INFO, DEBUG or 0 to 3";
                return false;
            }
            auto text = parsed.find("text");
            if (text == parsed.end() || !text->is_string() || text->get<std::string>().empty()) {
                *error = "the request holds no text";
                return false;
            }
            // The limit below counts bytes, not characters: 600 letters of two UTF-8 bytes each
            // make 1200 and are refused, while exactly 1000 bytes pass.
            r.text = text->get<std::string>();
            // The log takes messages of up to 16 363 bytes; a note for it is
            // kept well below that.
            if (r.text.size() > 1000) {
                *error = "the text is longer than 1000 bytes";
                return false;
            }
            break;
        }
    }
    *request = r;
    return true;
}

}  // namespace monitor
}  // namespace host
