// The run-time helpers of compiled ST on arbitrary strings and counts.
//  - STRING_TO_<type> of any text gives a value whose literal reads back to
//    the same value, and that literal prints the same again (no text, however
//    odd, makes a value the helpers cannot write and read).
//  - Every conversion between the numeric, BOOL and date and time types, of
//    any bytes (NaN, infinities, unnormalised times, minimum values), runs
//    without undefined behaviour (UBSan watches) and gives a normalised
//    time.
//  - The string functions with any lengths and positions stay inside their
//    operands and the result's capacity (ASan watches), and every result is
//    at most 126 characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "talvane/sdk.h"

using namespace talvane::st;

namespace {

void require(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

std::string text_of(const IEC_STRING &s) { return std::string(s.body, static_cast<size_t>(s.len)); }

bool same(IEC_TIME a, IEC_TIME b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0; }
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0; }
template <typename T>
bool same(T a, T b) {
    return a == b;
}

// value -> literal -> value is the identity, and the literal is stable.
template <TalvaneTypeBase B>
void round_trip(const IEC_STRING &input) {
    const value_t<B> value = convert<B, TYPE_BASE_STRING>(input);
    const IEC_STRING literal = convert<TYPE_BASE_STRING, B>(value);
    const value_t<B> back = convert<B, TYPE_BASE_STRING>(literal);
    const std::string again = text_of(convert<TYPE_BASE_STRING, B>(back));
    if (!same(back, value) || again != text_of(literal)) {
        fprintf(stderr, "type %d: '%s' -> '%s' -> '%s'\n", static_cast<int>(B), text_of(input).c_str(),
                text_of(literal).c_str(), again.c_str());
    }
    require(same(back, value), "a value's literal reads back to the value");
    require(again == text_of(literal), "a literal prints the same again");
}

constexpr bool is_time_class(int b) {
    return b == TYPE_BASE_TIME || b == TYPE_BASE_DATE || b == TYPE_BASE_TOD || b == TYPE_BASE_DT;
}

// The pairs convert<> takes (the standard's conversions), STRING aside.
constexpr bool supported(int to, int from) {
    if (to == TYPE_BASE_STRING || from == TYPE_BASE_STRING) return false;
    if (to == from || !is_time_class(to) || !is_time_class(from)) return true;
    return (to == TYPE_BASE_TIME && from == TYPE_BASE_TOD) || (to == TYPE_BASE_TOD && from == TYPE_BASE_TIME) ||
           (from == TYPE_BASE_DT && to != TYPE_BASE_TIME) || (to == TYPE_BASE_DT && from == TYPE_BASE_DATE);
}

bool normalised(const IEC_TIME &t) {
    return t.tv_nsec > -1000000000 && t.tv_nsec < 1000000000 && !(t.tv_sec > 0 && t.tv_nsec < 0) &&
           !(t.tv_sec < 0 && t.tv_nsec > 0);
}

template <int To, int From>
void convert_bytes(const uint8_t *raw) {
    if constexpr (supported(To, From)) {
        value_t<static_cast<TalvaneTypeBase>(From)> value;
        memcpy(&value, raw, sizeof value);
        const auto result = convert<static_cast<TalvaneTypeBase>(To), static_cast<TalvaneTypeBase>(From)>(value);
        if constexpr (is_time_class(To) && To != From) require(normalised(result), "a converted time is normalised");
        if constexpr (To == TYPE_BASE_BOOL && To != From) require(result <= 1, "a converted BOOL is 0 or 1");
    }
}

using Converter = void (*)(const uint8_t *);

template <int From, int... To>
constexpr std::array<Converter, sizeof...(To)> row(std::integer_sequence<int, To...>) {
    return {&convert_bytes<To, From>...};
}

template <int... From>
constexpr std::array<std::array<Converter, TYPE_BASE_COUNT>, sizeof...(From)> table(std::integer_sequence<int, From...>) {
    return {row<From>(std::make_integer_sequence<int, TYPE_BASE_COUNT>())...};
}

constexpr auto kConverters = table(std::make_integer_sequence<int, TYPE_BASE_COUNT>());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange(0, 19);
    const int to = in.ConsumeIntegralInRange(0, static_cast<int>(TYPE_BASE_COUNT) - 1);
    const int from = in.ConsumeIntegralInRange(0, static_cast<int>(TYPE_BASE_COUNT) - 1);
    uint8_t raw[8] = {};
    for (uint8_t &b : raw) b = in.ConsumeIntegral<uint8_t>();
    kConverters[static_cast<size_t>(from)][static_cast<size_t>(to)](raw);
    const int64_t count = in.ConsumeIntegral<int64_t>();
    const int64_t position = in.ConsumeIntegral<int64_t>();
    const std::string second = in.ConsumeRandomLengthString(200);
    const std::string first = in.ConsumeRemainingBytesAsString();
    const IEC_STRING a = string_from(first.data(), static_cast<uint32_t>(first.size()));
    const IEC_STRING b = string_from(second.data(), static_cast<uint32_t>(second.size()));

    switch (which) {
        case 0: round_trip<TYPE_BASE_BOOL>(a); break;
        case 1: round_trip<TYPE_BASE_SINT>(a); break;
        case 2: round_trip<TYPE_BASE_INT>(a); break;
        case 3: round_trip<TYPE_BASE_DINT>(a); break;
        case 4: round_trip<TYPE_BASE_LINT>(a); break;
        case 5: round_trip<TYPE_BASE_USINT>(a); break;
        case 6: round_trip<TYPE_BASE_UDINT>(a); break;
        case 7: round_trip<TYPE_BASE_ULINT>(a); break;
        case 8: round_trip<TYPE_BASE_WORD>(a); break;
        case 9: round_trip<TYPE_BASE_REAL>(a); break;
        case 10: round_trip<TYPE_BASE_LREAL>(a); break;
        case 11: round_trip<TYPE_BASE_TIME>(a); break;
        case 12: round_trip<TYPE_BASE_DATE>(a); break;
        case 13: round_trip<TYPE_BASE_TOD>(a); break;
        case 14: round_trip<TYPE_BASE_DT>(a); break;
        default: break;
    }

    const IEC_STRING results[] = {left(a, count),          right(a, count),      mid(a, count, position),
                                  insert(a, b, position), remove(a, count, position),
                                  replace(a, b, count, position), concat(a, b, a)};
    for (const IEC_STRING &r : results) require(r.len >= 0 && r.len <= STRING_BODY_SIZE, "a result fits");
    const IEC_INT found = find(a, b);
    require(found >= 0 && found <= len(a), "FIND gives a position in s1 or 0");
    if (found > 0) require(memcmp(a.body + found - 1, b.body, static_cast<size_t>(b.len)) == 0, "FIND finds s2");
    return 0;
}
