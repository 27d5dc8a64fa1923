// The trace files: VCD and CSV.
#include "host/writers.h"

#include <cstdarg>
#include <cstring>
#include <map>

#include "host/text.h"
#include "host/values.h"

namespace host {

namespace {

// fprintf that counts what it wrote into `*count`.
__attribute__((format(printf, 3, 4))) void put(FILE *file, uint64_t *count, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(file, format, args);
    va_end(args);
    // vfprintf returns a negative number when it fails, and adding that cast to unsigned would
    // wreck the count, so a failed call leaves it unchanged.
    if (n > 0) *count += static_cast<uint64_t>(n);
}

// The writer's bytes so far are whole: a reader of the file may take them.
void publish(std::atomic<uint64_t> *complete, uint64_t written) { complete->store(written, std::memory_order_release); }

// One node of the scope tree that vcd_begin builds from the dotted paths and declare walks. The
// map finds a child by name but sorts its keys, so order keeps the sequence in which the children
// first appeared.
struct Scope {
    std::vector<std::string> order;           // child scopes in order of appearance
    std::map<std::string, Scope> children;
    // Indexes into layout->fields, which also index writer.ids.
    std::vector<size_t> fields;               // layout fields declared here
};

// A scope or variable name as one token of the header. Tokens are split at
// white space, and one that begins with '$' would read as a keyword ($end
// closing the declaration early): such a name is written as an escaped
// identifier, a backslash before it, which is how Verilog writes names that
// are not plain identifiers.
std::string vcd_name(const std::string &component) {
    // The name $end becomes \$end, and an empty name becomes a single underscore, so the header
    // line keeps its number of tokens.
    std::string out = !component.empty() && component[0] == '$' ? "\\" : "";
    // Where char is signed, bytes from 0x80 up are negative and the first test catches them; where
    // it is unsigned, the second does. Either way they become underscores.
    for (char c : component) out += (c <= ' ' || c >= 0x7F) ? '_' : c;
    return out.empty() ? "_" : out;
}

// Writes one scope and, by recursion, those below it. The root has depth 0 and no name, so it gets
// neither a $scope nor an $upscope line; its fields stand at the top level.
void declare(FILE *file, uint64_t *count, const VcdWriter &writer, const Scope &scope, const std::string &name,
             int depth) {
    if (depth > 0) put(file, count, "$scope module %s $end\n", vcd_name(name).c_str());
    for (size_t k : scope.fields) {
        const TraceField &field = writer.layout->fields[k];
        const std::string &path = writer.table->entries[field.entry].path;
        // A path without a dot works too: rfind gives npos, adding 1 wraps to 0, and the whole
        // path is the leaf.
        std::string leaf = vcd_name(path.substr(path.rfind('.') + 1));
        const char *kind;
        unsigned width;
        switch (field.type.kind) {
            case ValueKind::boolean: kind = "wire"; width = 1; break;
            case ValueKind::signed_int: kind = "integer"; width = field.type.size * 8; break;
            case ValueKind::unsigned_int:
            case ValueKind::opaque: kind = "reg"; width = field.type.size * 8; break;
            case ValueKind::real:
            case ValueKind::time: kind = "real"; width = 64; break;
            case ValueKind::string: kind = "string"; width = 1; break;
            default: kind = "reg"; width = field.type.size * 8; break;
        }
        // A type of size 0 still needs a variable one bit wide; write_value matches this by
        // writing a single 0 for it.
        if (width == 0) width = 1;
        put(file, count, "$var %s %u %s %s $end\n", kind, width, writer.ids[k].c_str(), leaf.c_str());
    }
    // at() finds every child because vcd_begin adds a name to order just before it creates the map
    // entry.
    for (const std::string &child : scope.order) declare(file, count, writer, scope.children.at(child), child, depth + 1);
    if (depth > 0) put(file, count, "$upscope $end\n");
}

// Writes one value change in the form that fits the kind declared for the field, so the two
// switches must change together. A one-bit wire has its identifier right after the digit; the
// other forms need a space between them.
void write_value(FILE *file, uint64_t *count, const TraceField &field, const uint8_t *value, const std::string &id) {
    switch (field.type.kind) {
        case ValueKind::boolean:
            put(file, count, "%c%s\n", value[0] != 0 ? '1' : '0', id.c_str());
            return;
        case ValueKind::time: {
            TimeSpec time = decode_time(value);
            // Milliseconds with a fraction: 1 s and 500000 ns give 1000.5.
            double ms = static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1e6;
            put(file, count, "r%.16g %s\n", ms, id.c_str());
            return;
        }
        case ValueKind::real:
            put(file, count, "r%.16g %s\n", decode_real(value, field.type.size), id.c_str());
            return;
        case ValueKind::string: {
            // String values end at white space, so spaces and anything not
            // printable travel as \xNN.
            const size_t length = string_length(field.type, value, field.type.size);
            const uint32_t length_field = string_length_field(field.type);
            std::string text;
            for (size_t i = 0; i < length; ++i) {
                unsigned char c = value[length_field + i];
                // The backslash is escaped as well, so that one in the text can't be taken for the
                // start of an escape. Escaping the zero byte keeps %s below from cutting the value
                // short.
                if (c <= ' ' || c >= 0x7F || c == '\\') {
                    char escape[8];
                    snprintf(escape, sizeof escape, "\\x%02X", c);
                    text += escape;
                } else {
                    text += static_cast<char>(c);
                }
            }
            put(file, count, "s%s %s\n", text.c_str(), id.c_str());
            return;
        }
        default: {
            // Vectors in full width, most significant bit first.
            std::string bits;
            // Values lie in memory with the low byte first, so the bytes are walked from the last
            // to the first. A two-byte 258, stored as 02 01, comes out as 0000000100000010.
            for (size_t byte = field.type.size; byte > 0; --byte) {
                for (int bit = 7; bit >= 0; --bit) bits += ((value[byte - 1] >> bit) & 1) ? '1' : '0';
            }
            if (bits.empty()) bits = "0";
            put(file, count, "b%s %s\n", bits.c_str(), id.c_str());
            return;
        }
    }
}

}  // namespace

// Digits in base 94 from '!' to '~', the lowest digit first: 0 gives !, 93 gives ~, and 94 gives
// !". The loop runs at least once, so 0 has an identifier too.
std::string vcd_identifier(size_t n) {
    std::string id;
    do {
        id += static_cast<char>('!' + n % 94);
        n /= 94;
    } while (n > 0);
    return id;
}

void vcd_begin(VcdWriter *writer, FILE *file, const NameTable &table, const TraceLayout &layout,
               uint64_t period_ns, const std::string &date, const std::string &comment) {
    writer->file = file;
    // The writer keeps pointers, not copies: the table and the layout must outlive its use.
    writer->table = &table;
    writer->layout = &layout;
    writer->period_ns = period_ns;
    // The unit divides the period, so the time of a tick is always a whole number. A period of
    // 2500000 ns is no whole number of milliseconds and takes 1 us, which puts tick 3 at 7500.
    writer->unit_ns = period_ns % 1000000 == 0 ? 1000000 : period_ns % 1000 == 0 ? 1000 : 1;
    writer->ids.clear();
    for (size_t k = 0; k < layout.fields.size(); ++k) writer->ids.push_back(vcd_identifier(k));
    // With dumped false, the next sample writes every value and replaces last_sample, so what that
    // held before doesn't matter.
    writer->dumped = false;
    writer->last_time = 0;
    writer->written = 0;
    uint64_t *count = &writer->written;

    put(file, count, "$date\n   %s\n$end\n", date.c_str());
    put(file, count, "$version\n   talvane\n$end\n");
    if (!comment.empty()) put(file, count, "$comment\n   %s\n$end\n", comment.c_str());
    const char *unit = writer->unit_ns == 1000000 ? "1 ms" : writer->unit_ns == 1000 ? "1 us" : "1 ns";
    put(file, count, "$timescale %s $end\n", unit);

    Scope root;
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        std::vector<std::string> parts = split(table.entries[layout.fields[k].entry].path, '.');
        Scope *scope = &root;
        // All parts but the last are scopes: RES0.INSTANCE0.BELL_OUT goes into INSTANCE0 within
        // RES0, and declare takes the last part from the path again.
        for (size_t p = 0; p + 1 < parts.size(); ++p) {
            // The test must come before the [] below, which creates a missing child and would hide
            // that the name is new.
            if (scope->children.find(parts[p]) == scope->children.end()) scope->order.push_back(parts[p]);
            scope = &scope->children[parts[p]];
        }
        scope->fields.push_back(k);
    }
    declare(file, count, *writer, root, "", 0);
    put(file, count, "$enddefinitions $end\n");
    publish(&writer->complete, writer->written);
}

namespace {

// A trace's lines: the first dumps every value, later ones what changed.
void vcd_changes(VcdWriter *writer, uint64_t tick, const std::vector<uint8_t> &sample) {
    FILE *file = writer->file;
    uint64_t *count = &writer->written;
    // Multiplying first matters: with a 20 ms period and a unit of 1 ms, tick 3 gives 60000000 /
    // 1000000 = 60.
    uint64_t time = tick * writer->period_ns / writer->unit_ns;
    const TraceLayout &layout = *writer->layout;
    // Later samples are compared with last_sample, which doesn't exist yet, so the first one is
    // written in full.
    if (!writer->dumped) {
        put(file, count, "#%llu\n$dumpvars\n", static_cast<unsigned long long>(time));
        for (size_t k = 0; k < layout.fields.size(); ++k) {
            write_value(file, count, layout.fields[k], sample.data() + layout.fields[k].offset, writer->ids[k]);
        }
        put(file, count, "$end\n");
        writer->dumped = true;
        writer->last_time = time;
        writer->last_sample = sample;
        return;
    }
    bool stamped = time == writer->last_time;  // changes at one time share its #
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const TraceField &field = layout.fields[k];
        if (!field_changed(field, writer->last_sample.data(), sample.data())) continue;
        // The time stamp waits for the first changed field, so a sample without changes adds
        // nothing to the file.
        if (!stamped) {
            put(file, count, "#%llu\n", static_cast<unsigned long long>(time));
            stamped = true;
        }
        write_value(file, count, field, sample.data() + field.offset, writer->ids[k]);
    }
    if (time > writer->last_time) writer->last_time = time;
    writer->last_sample = sample;
}

}  // namespace

void vcd_sample(VcdWriter *writer, uint64_t tick, const std::vector<uint8_t> &sample) {
    vcd_changes(writer, tick, sample);
    // Stored once the whole trace is written, so the published count doesn't end in the middle of
    // one.
    publish(&writer->complete, writer->written);
}

void vcd_end(VcdWriter *writer, uint64_t end_tick) {
    // Without a first dump there are no values to prolong.
    if (!writer->dumped) return;
    uint64_t time = end_tick * writer->period_ns / writer->unit_ns;
    if (time <= writer->last_time) return;
    put(writer->file, &writer->written, "#%llu\n", static_cast<unsigned long long>(time));
    writer->last_time = time;
    publish(&writer->complete, writer->written);
}

// Quotes inside a quoted field are doubled: a"b becomes "a""b". Text without special characters is
// returned as it is.
std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void csv_begin(CsvWriter *writer, FILE *file, const NameTable &table, const TraceLayout &layout) {
    writer->file = file;
    writer->table = &table;
    writer->layout = &layout;
    writer->written = 0;
    uint64_t *count = &writer->written;
    std::string header = "tick";
    // The columns follow the order of layout.fields, and csv_sample walks the same list, so each
    // value lands under its own path. A path such as M[1,2] needs the quoting.
    for (const TraceField &field : layout.fields) header += "," + csv_field(table.entries[field.entry].path);
    put(file, count, "%s\n", header.c_str());
    publish(&writer->complete, writer->written);
}

void csv_sample(CsvWriter *writer, uint64_t tick, const std::vector<uint8_t> &sample) {
    std::string row = std::to_string(tick);
    for (const TraceField &field : writer->layout->fields) {
        row += ',';
        // Quoting comes after formatting, since a formatted string value may itself hold a comma
        // or a quote.
        row += csv_field(format_value(field.type, sample.data() + field.offset, field_length(field, sample.data())));
    }
    put(writer->file, &writer->written, "%s\n", row.c_str());
    publish(&writer->complete, writer->written);
}

}  // namespace host
