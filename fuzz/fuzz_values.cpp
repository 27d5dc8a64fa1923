// Values of every IEC type the host knows, both ways round.
//  - Text: whatever --force accepts prints in a form that reads back to the
//    same bytes; a refusal's message carries no control character.
//  - Bytes: every value a trace can carry prints in a form that reads back,
//    to the same bytes for every value in its usual form (a BOOL of 0 or 1,
//    a normalised TIME, a STRING of at most 126 characters, a long string of
//    at most its capacity), and prints the same again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "host/values.h"

using namespace host;

namespace {

struct Type {
    const char *name;
    uint32_t code;
    bool labelled = false;  // of an enumeration (see kLabels)
};

const Type kTypes[] = {{"BOOL", 15}, {"SINT", 2},   {"INT", 3},   {"DINT", 4},   {"LINT", 5},   {"USINT", 6},
                       {"UINT", 7},  {"UDINT", 8},  {"ULINT", 9}, {"BYTE", 11},  {"WORD", 12},  {"DWORD", 13},
                       {"LWORD", 14}, {"REAL", 0},  {"LREAL", 1}, {"TIME", 10},  {"STRING", 16},
                       {"STRING", TYPE_CODE_LONG_STRING(TYPE_KIND_VALUE, 200u)}, {"SINT", 2, true}, {"ULINT", 9, true}};

// An enumeration's labels: two of one value, and one of the type's all-ones
// pattern (-1 of a signed type).
const std::shared_ptr<const EnumLabels> kLabels = std::make_shared<const EnumLabels>(
    EnumLabels{{"IDLE", 0, 0}, {"RUN", 10, 10}, {"AGAIN", 10, 10}, {"BACK", UINT64_MAX, -1}});

VarEntry entry_of(const Type &type) {
    VarEntry e;
    e.index = 0;
    e.path = "RES0.INSTANCE0.X";
    e.iec_type = type.name;
    e.type_code = type.code;
    e.size = type_size_of_code(type.code);
    if (type.labelled) {
        // The pattern at the entry's width, as the names file gives it.
        auto labels = *kLabels;
        const uint64_t mask = e.size >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * e.size)) - 1;
        for (EnumLabel &l : labels) l.pattern &= mask;
        e.labels = std::make_shared<const EnumLabels>(labels);
    }
    return e;
}

std::string shown(const VarEntry &e, const std::vector<uint8_t> &bytes) {
    return format_value(value_type_of(e), bytes.data(), bytes.size());
}

int32_t i32(const uint8_t *b) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

void put_i32(uint8_t *b, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes a printed value must read back to.
std::vector<uint8_t> usual_form(const VarEntry &e, std::vector<uint8_t> bytes) {
    const ValueKind kind = value_type_of(e).kind;
    if (kind == ValueKind::boolean) {
        bytes[0] = bytes[0] != 0 ? 1 : 0;
    } else if (kind == ValueKind::time) {
        // The duration, held normalised where it can be (see parse_time_literal).
        const int64_t total = static_cast<int64_t>(i32(bytes.data())) * 1000000000LL + i32(bytes.data() + 4);
        int64_t seconds = total / 1000000000LL;
        if (seconds > INT32_MAX) seconds = INT32_MAX;
        if (seconds < INT32_MIN) seconds = INT32_MIN;
        put_i32(bytes.data(), static_cast<int32_t>(seconds));
        put_i32(bytes.data() + 4, static_cast<int32_t>(total - seconds * 1000000000LL));
    } else if (kind == ValueKind::string) {
        // The length within the capacity, NUL bytes after the characters.
        const ValueType type = value_type_of(e);
        const uint32_t field = string_length_field(type);
        const size_t length = string_length(type, bytes.data(), bytes.size());
        bytes[0] = static_cast<uint8_t>(length);
        if (field == 2) bytes[1] = static_cast<uint8_t>(length >> 8);
        std::fill(bytes.begin() + field + static_cast<long>(length), bytes.end(), 0);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Type &type = kTypes[in.ConsumeIntegralInRange<size_t>(0, sizeof kTypes / sizeof kTypes[0] - 1)];
    const VarEntry e = entry_of(type);
    std::vector<uint8_t> bytes;
    std::string error;
    if (in.ConsumeBool()) {
        const std::string text = in.ConsumeRemainingBytesAsString();
        if (!parse_value(e, text, &bytes, &error)) {
            if (error.empty() || has_control(error)) abort();
            return 0;
        }
        if (bytes.size() != e.size) abort();
        const std::string printed = shown(e, bytes);
        std::vector<uint8_t> again;
        if (!parse_value(e, printed, &again, &error)) abort();
        if (again != usual_form(e, bytes)) abort();
        return 0;
    }
    bytes = in.ConsumeBytes<uint8_t>(e.size);
    bytes.resize(e.size, 0);
    const std::string printed = shown(e, bytes);
    std::vector<uint8_t> back;
    if (!parse_value(e, printed, &back, &error)) abort();  // every printed value reads back
    if (back != usual_form(e, bytes)) abort();
    if (shown(e, back) != printed) abort();
    return 0;
}
