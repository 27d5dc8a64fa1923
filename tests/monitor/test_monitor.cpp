// The web monitor's parts without a socket: who may send what, the messages
// in both directions, the hub's ring, and the pace of slow clients.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/monitor/access.h"
#include "host/monitor/clients.h"
#include "host/monitor/control.h"
#include "host/monitor/hub.h"
#include "host/monitor/messages.h"
#include "host/names.h"
#include "host/trace.h"

namespace host {
namespace monitor {
namespace {

using nlohmann::json;

// A small table with one variable of each kind the page treats apart, and
// one the debugger cannot trace; two are retained, two located.
const char kNames[] =
    "index,path,iec_type,type_code,size,retain,location\n"
    "0,RES0.INSTANCE0.LAMP,BOOL,15,1,0,%QX0.1\n"
    "1,RES0.INSTANCE0.LEVEL,SINT,2,1,1,%IB2\n"
    "2,RES0.INSTANCE0.DELAY,TIME,10,8,0,\n"
    "3,RES0.INSTANCE0.NOTE,STRING,16,127,0,\n"
    "4,RES0.INSTANCE0.A.Q,BOOL,15,1,1,\n"
    "5,RES0.INSTANCE0.B.Q,BOOL,15,1,0,\n"
    "6,RES0.INSTANCE0.HIDDEN,BOOL,60,0,0,\n";

// Requests and the hub speak of fields, which are positions in the layout, not rows of the table.
// In kNames the one row that cannot be traced comes last, so fields 0 to 5 have the same numbers
// as their rows, and the tests below depend on that. A row that cannot be traced put further up
// would shift them.
struct Fixture {
    NameTable table;
    TraceLayout layout;
    explicit Fixture(const char *names = kNames) {
        std::string error;
        EXPECT_TRUE(parse_names(names, &table, &error)) << error;
        std::vector<size_t> entries;
        for (size_t i = 0; i < table.entries.size(); ++i) {
            // Only traceable rows get a field. HIDDEN therefore stays in the table without having
            // one, which the hello shows as null and a force request reports as an error.
            if (traceable(table.entries[i])) entries.push_back(i);
        }
        layout = make_layout(table, entries, std::vector<bool>(entries.size(), false));
    }
    // A sample with LAMP, LEVEL, DELAY (seconds) and NOTE set.
    std::vector<uint8_t> sample(bool lamp, int8_t level, int32_t seconds, const std::string &note) const {
        // Zero filling gives defined values to what is not set below: the two Q variables, the
        // nanoseconds of DELAY and the unused bytes of NOTE. It needs the field order of kNames
        // and does not suit a fixture built from other names.
        std::vector<uint8_t> s(layout.sample_bytes, 0);
        s[layout.fields[0].offset] = lamp ? 1 : 0;
        s[layout.fields[1].offset] = static_cast<uint8_t>(level);
        // A TIME is four bytes of seconds followed by four of nanoseconds; only the seconds are
        // set.
        memcpy(&s[layout.fields[2].offset], &seconds, 4);
        // A STRING is a length byte followed by its text. NOTE has 127 bytes, so a note may have
        // at most 126 characters; nothing here checks it.
        s[layout.fields[3].offset] = static_cast<uint8_t>(note.size());
        memcpy(&s[layout.fields[3].offset + 1], note.data(), note.size());
        return s;
    }
};

// ---- Access ----------------------------------------------------------------

TEST(MonitorAccess, RequestsAreCheckedForOriginHostAndToken) {
    // A request passes the checks of Host and Origin before its token counts: the right token from
    // a foreign origin still gets 403, not 401. On loopback the Host must be on the list and reads
    // need no token. Beyond loopback the list is empty and other hosts are accepted, but reads
    // need the token too.
    const std::string token(32, 'a');
    AccessPolicy loopback{true, loopback_hosts("127.0.0.1", 8080), token};
    AccessPolicy open{false, {}, token};
    struct Case {
        const char *name;
        const AccessPolicy *policy;
        AccessRequest request;
        int status;  // 200 allowed
    };
    const Case cases[] = {
        {"page without Origin", &loopback, {"127.0.0.1:8080", false, "", "", false}, 200},
        {"page by localhost", &loopback, {"localhost:8080", false, "", "", false}, 200},
        {"host names ignore case", &loopback, {"LocalHost:8080", false, "", "", false}, 200},
        {"own origin", &loopback, {"127.0.0.1:8080", true, "http://127.0.0.1:8080", "", false}, 200},
        {"rebound host", &loopback, {"evil.example:8080", false, "", "", false}, 403},
        {"other port", &loopback, {"127.0.0.1:8081", false, "", "", false}, 403},
        {"no host", &loopback, {"", false, "", "", false}, 403},
        {"foreign origin", &loopback, {"127.0.0.1:8080", true, "http://evil.example", "", false}, 403},
        {"null origin", &loopback, {"127.0.0.1:8080", true, "null", "", false}, 403},
        {"other scheme", &loopback, {"127.0.0.1:8080", true, "https://127.0.0.1:8080", "", false}, 403},
        {"write without token", &loopback, {"127.0.0.1:8080", true, "http://127.0.0.1:8080", "", true}, 401},
        {"write with a wrong token", &loopback, {"127.0.0.1:8080", false, "", std::string(32, 'b'), true}, 401},
        {"write with a prefix of the token", &loopback, {"127.0.0.1:8080", false, "", token.substr(0, 31), true}, 401},
        {"write with a longer token", &loopback, {"127.0.0.1:8080", false, "", token + "a", true}, 401},
        {"write with the token", &loopback, {"127.0.0.1:8080", true, "http://localhost:8080", token, true}, 200},
        {"token from a foreign origin", &loopback, {"127.0.0.1:8080", true, "http://evil.example", token, true}, 403},
        {"beyond loopback: read without token", &open, {"plc.example:8080", false, "", "", false}, 401},
        {"beyond loopback: read with token", &open, {"plc.example:8080", false, "", token, false}, 200},
        {"beyond loopback: own origin", &open, {"plc.example:8080", true, "http://plc.example:8080", token, true}, 200},
        {"beyond loopback: foreign origin", &open, {"plc.example:8080", true, "http://evil.example", token, true}, 403},
    };
    for (const Case &c : cases) {
        AccessResult result = check_access(*c.policy, c.request);
        // The result's status is looked at only after a refusal; an allowed request is put down as
        // 200 to fit the table.
        EXPECT_EQ(result.allowed ? 200 : result.status, c.status) << c.name;
        if (!result.allowed) {
            EXPECT_FALSE(result.reason.empty()) << c.name;
        }
    }
}

TEST(MonitorAccess, AnEmptyTokenNeverMatches) {
    // The host is on the list and no Origin is sent, so only the token check can refuse this
    // write.
    AccessPolicy policy{true, loopback_hosts("127.0.0.1", 1), ""};
    EXPECT_FALSE(check_access(policy, {"127.0.0.1:1", false, "", "", true}).allowed);
}

// Two tokens from one process must differ, so a value fixed at start would not do. The lower case
// hexadecimal digits can stand in a query without being escaped.
TEST(MonitorAccess, GeneratedTokensAreLongAndDiffer) {
    std::string a = make_token(), b = make_token();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(MonitorAccess, QueryParameters) {
    struct Case {
        const char *target, *name, *value;
    };
    // The name must match whole, so tokens does not answer for token. Escapes are decoded, %2F to
    // a slash, but a malformed one such as %zz is kept as it stands instead of failing the
    // request. A missing parameter and one without a value give the same result, so the caller
    // cannot tell them apart.
    const Case cases[] = {
        {"/ws?token=ab12", "token", "ab12"},
        {"/?x=1&token=ab%2Fc", "token", "ab/c"},
        {"/?tokens=1", "token", ""},
        {"/", "token", ""},
        {"/?token=", "token", ""},
        {"/?token=a%zz", "token", "a%zz"},
    };
    for (const Case &c : cases) EXPECT_EQ(query_parameter(c.target, c.name), c.value) << c.target;
    EXPECT_EQ(target_path("/download/trace.csv?token=1"), "/download/trace.csv");
    // An IPv6 address goes into brackets, as in a Host header, to keep its colons apart from the
    // one before the port.
    EXPECT_EQ(loopback_hosts("::1", 80), (std::vector<std::string>{"localhost:80", "[::1]:80"}));
}

// ---- Messages --------------------------------------------------------------

TEST(MonitorMessages, SamplesBecomeNumbersForTheWaveform) {
    struct Case {
        ValueType type;
        std::vector<uint8_t> bytes;
        bool number;
        double value;
    };
    // The bytes are little-endian: 0xfe, 0xff is 0xfffe, or -2 as a signed value, and the REAL is
    // 0x3fc00000, or 1.5. A TIME becomes seconds with a fraction: 1 s and 0x1dcd6500 = 500000000
    // ns give 1.5. Strings and opaque values have no number, so they cannot be drawn as a curve.
    const Case cases[] = {
        {{ValueKind::boolean, 1}, {1}, true, 1},
        {{ValueKind::boolean, 1}, {0}, true, 0},
        {{ValueKind::signed_int, 1}, {0xfb}, true, -5},
        {{ValueKind::signed_int, 2}, {0xfe, 0xff}, true, -2},
        {{ValueKind::signed_int, 8}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, true, -1},
        {{ValueKind::unsigned_int, 2}, {0xff, 0xff}, true, 65535},
        {{ValueKind::real, 4}, {0x00, 0x00, 0xc0, 0x3f}, true, 1.5},
        {{ValueKind::time, 8}, {1, 0, 0, 0, 0x00, 0x65, 0xcd, 0x1d}, true, 1.5},
        {{ValueKind::time, 8}, {0xfe, 0xff, 0xff, 0xff, 0, 0, 0, 0}, true, -2},
        {{ValueKind::string, 127}, std::vector<uint8_t>(127, 0), false, 0},
        {{ValueKind::opaque, 3}, {1, 2, 3}, false, 0},
    };
    for (const Case &c : cases) {
        // No case expects -99, so a call that reports a number without storing it fails the
        // comparison.
        double out = -99;
        EXPECT_EQ(sample_number(c.type, c.bytes.data(), &out), c.number);
        if (c.number) {
            EXPECT_DOUBLE_EQ(out, c.value);
        }
    }
}

TEST(MonitorMessages, HelloListsTheTableWithItsFields) {
    Fixture f;
    // The four values are the library's name, the cycle period in nanoseconds (20 ms) and whether
    // the VCD and CSV downloads are offered.
    json hello = json::parse(hello_message(f.table, f.layout, HelloInfo{"libx.so", 20000000, true, false}));
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_EQ(hello["period_ns"], 20000000);
    EXPECT_EQ(hello["downloads"]["vcd"], true);
    EXPECT_EQ(hello["downloads"]["csv"], false);
    // All seven rows are listed, the one that cannot be traced included; the page tells it by its
    // null field.
    ASSERT_EQ(hello["variables"].size(), 7u);
    EXPECT_EQ(hello["variables"][0]["path"], "RES0.INSTANCE0.LAMP");
    EXPECT_EQ(hello["variables"][0]["field"], 0);
    EXPECT_EQ(hello["variables"][0]["kind"], "bool");
    EXPECT_EQ(hello["variables"][3]["kind"], "string");
    EXPECT_TRUE(hello["variables"][6]["field"].is_null());  // cannot be traced
    // The page marks R from the names file's retain column.
    const bool retained[] = {false, true, false, false, true, false, false};
    for (size_t i = 0; i < 7; ++i) {
        // Indexing a key that is not there yields null in this JSON library, so the type check
        // also catches an entry that lacks the mark.
        ASSERT_TRUE(hello["variables"][i]["retained"].is_boolean()) << i;
        EXPECT_EQ(hello["variables"][i]["retained"], retained[i]) << i;
    }
    // The location column, from the names file.
    EXPECT_EQ(hello["variables"][0]["location"], "%QX0.1");
    EXPECT_EQ(hello["variables"][1]["location"], "%IB2");
    EXPECT_EQ(hello["variables"][2]["location"], "");
}

TEST(MonitorMessages, HelloOfANamesFileWithoutRetainColumnMarksNothing) {
    // A names file of an older build: no retain column.
    const char old_names[] =
        "index,path,iec_type,type_code,size\n"
        "0,RES0.INSTANCE0.LAMP,BOOL,15,1\n"
        "1,RES0.INSTANCE0.LEVEL,SINT,2,1\n";
    Fixture f(old_names);
    ASSERT_FALSE(f.table.retain_known);
    json hello = json::parse(hello_message(f.table, f.layout, HelloInfo{"libx.so", 20000000, true, false}));
    ASSERT_EQ(hello["variables"].size(), 2u);
    // The mark is false rather than absent or null, so the page needs no special case for such a
    // names file.
    for (const json &variable : hello["variables"]) EXPECT_EQ(variable["retained"], false) << variable["path"];
}

// An enumeration: the hello gives its labels with their values, an update
// shows its value by label (its samples stay numbers), a force takes a
// label. An element's path with a comma is one variable.
TEST(MonitorMessages, AnEnumerationIsShownAndForcedByItsLabels) {
    // The labels column holds name=value pairs separated by semicolons. The second row's path is
    // quoted because its comma would otherwise end the column.
    Fixture f("index,path,iec_type,type_code,size,retain,location,labels\n"
              "0,RES0.INSTANCE0.STEP,SINT,2,1,0,,IDLE=0;RUN=10;BACK=-1\n"
              "1,\"RES0.INSTANCE0.M[1,2]\",SINT,2,1,0,,\n");
    json hello = json::parse(hello_message(f.table, f.layout, HelloInfo{"libx.so", 20000000, true, false}));
    ASSERT_EQ(hello["variables"].size(), 2u);
    EXPECT_EQ(hello["variables"][0]["labels"],
              json::parse(R"([{"name":"IDLE","value":0},{"name":"RUN","value":10},{"name":"BACK","value":-1}])"));
    EXPECT_FALSE(hello["variables"][1].contains("labels"));
    EXPECT_EQ(hello["variables"][1]["path"], "RES0.INSTANCE0.M[1,2]");
    Hub hub;
    // The last two numbers are how many samples and how many log records the hub keeps.
    hub_init(&hub, f.table, f.layout, 20000000, 16, 8);
    hub_set_shown(&hub, 0, true);
    // Both variables are SINT, so a sample is two bytes, one for each field. 7 is the value of no
    // label, 0xFF is -1 and thus BACK, and 10 is RUN.
    const uint8_t samples[][2] = {{7, 1}, {0xFF, 2}, {10, 3}};
    for (uint32_t k = 0; k < 3; ++k) hub_push_sample(&hub, 10 + k, samples[k]);
    HubRead read;
    hub_read(&hub, 0, 100, 0, 100, &read);
    json update = json::parse(update_message(f.layout, read, RunFigures{}));
    // Values come from the newest sample, 10 and 3. A variable without labels is shown as its
    // plain number, still as text.
    EXPECT_EQ(update["values"][0], "RUN");
    EXPECT_EQ(update["values"][1], "3");
    // The series keeps numbers, so a value without a label, like 7 here, can be drawn too.
    EXPECT_EQ(update["samples"]["series"]["0"], json::array({7.0, -1.0, 10.0}));
    Request r;
    std::string error;
    // The label is found whatever its case, and BACK = -1 is stored in the variable's one byte as
    // 0xFF.
    ASSERT_TRUE(parse_request(RequestKind::force, R"({"variable":"STEP","value":"back"})", f.table, f.layout, &r, &error))
        << error;
    EXPECT_EQ(r.value, std::vector<uint8_t>{0xFF});
    ASSERT_TRUE(parse_request(RequestKind::set, R"({"variable":"M[1,2]","value":"4"})", f.table, f.layout, &r, &error))
        << error;
    EXPECT_EQ(r.field, 1u);
    // With labels, an unknown name is answered by the list of those allowed, in the order of the
    // names file.
    EXPECT_FALSE(parse_request(RequestKind::force, R"({"variable":"STEP","value":"ahead"})", f.table, f.layout, &r, &error));
    EXPECT_NE(error.find("one of its labels IDLE, RUN, BACK"), std::string::npos) << error;
}

TEST(MonitorMessages, RequestsAreParsedLikeTheCommandLine) {
    Fixture f;
    struct Case {
        RequestKind kind;
        const char *body;
        const char *error;  // a part of the error, or null when accepted
    };
    // A variable may be named by the end of its path as long as that fits one row: A.Q is clear,
    // while Q fits two and is refused. The value must be a JSON string in the program's own
    // notation, so the number 1 counts as no value even for a BOOL. LEVEL is a SINT and takes -128
    // to 127; 16#7F is just its upper end. A log level may be a name in either case or a number
    // from 0 to 3.
    const Case cases[] = {
        {RequestKind::force, R"({"variable":"LAMP","value":"TRUE"})", nullptr},
        {RequestKind::force, R"({"variable":"RES0.INSTANCE0.LEVEL","value":"16#7F"})", nullptr},
        {RequestKind::force, R"({"variable":"LEVEL","value":"300"})", "outside -128..127"},
        {RequestKind::force, R"({"variable":"DELAY","value":"T#5 parsecs"})", "DELAY"},
        {RequestKind::force, R"({"variable":"NOTE","value":"'hi'"})", nullptr},
        {RequestKind::force, R"({"variable":"Q","value":"TRUE"})", "ambiguous"},
        {RequestKind::force, R"({"variable":"NOPE","value":"TRUE"})", "unknown"},
        {RequestKind::force, R"({"variable":"HIDDEN","value":"TRUE"})", "cannot be traced or forced"},
        {RequestKind::force, R"({"variable":"LAMP"})", "no value"},
        {RequestKind::force, R"({"variable":"LAMP","value":1})", "no value"},
        {RequestKind::force, R"({"value":"TRUE"})", "names no variable"},
        {RequestKind::force, R"(not json)", "not a JSON object"},
        {RequestKind::force, R"([1,2])", "not a JSON object"},
        // A one-cycle write takes what a force takes.
        {RequestKind::set, R"({"variable":"LAMP","value":"TRUE"})", nullptr},
        {RequestKind::set, R"({"variable":"LEVEL","value":"300"})", "outside -128..127"},
        {RequestKind::set, R"({"variable":"LAMP"})", "no value"},
        {RequestKind::release, R"({"variable":"A.Q"})", nullptr},
        {RequestKind::trace, R"({"variable":"B.Q","traced":true})", nullptr},
        {RequestKind::trace, R"({"variable":"B.Q","traced":"yes"})", "traced"},
        {RequestKind::log, R"({"level":"warning","text":"checked"})", nullptr},
        {RequestKind::log, R"({"level":3,"text":"checked"})", nullptr},
        {RequestKind::log, R"({"level":4,"text":"checked"})", "level"},
        {RequestKind::log, R"({"level":-1,"text":"checked"})", "level"},
        {RequestKind::log, R"({"level":"LOUD","text":"checked"})", "level"},
        {RequestKind::log, R"({"level":2,"text":""})", "no text"},
    };
    for (const Case &c : cases) {
        Request r;
        std::string error;
        bool ok = parse_request(c.kind, c.body, f.table, f.layout, &r, &error);
        // The error is given only for a refused request, and only a part of it is compared, so the
        // wording around that part may change.
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.body << ": " << error;
        } else {
            EXPECT_FALSE(ok) << c.body;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.body << ": " << error;
        }
    }
    Request r;
    std::string error;
    ASSERT_TRUE(parse_request(RequestKind::force, R"({"variable":"LEVEL","value":"-5"})", f.table, f.layout, &r, &error));
    // The request carries the field and the value already encoded for the library: -5 in a
    // one-byte SINT is 0xfb. Applying it then needs no further look at the type.
    EXPECT_EQ(r.field, 1u);
    EXPECT_EQ(r.value, std::vector<uint8_t>{0xfb});
    ASSERT_TRUE(parse_request(RequestKind::log, R"({"level":"INFO","text":"x"})", f.table, f.layout, &r, &error));
    EXPECT_EQ(r.level, 2);
    // A text of 1001 characters is too long and is refused whole, not cut.
    std::string long_text = R"({"level":2,"text":")" + std::string(1001, 'x') + R"("})";
    EXPECT_FALSE(parse_request(RequestKind::log, long_text, f.table, f.layout, &r, &error));
}

TEST(MonitorMessages, UpdateCarriesValuesMarksFollowedSamplesAndLog) {
    Fixture f;
    Hub hub;
    // Sixteen samples and eight log records are more than this test pushes, so nothing falls out
    // of the hub before it is read.
    hub_init(&hub, f.table, f.layout, 20000000, 16, 8);
    hub_set_shown(&hub, 0, true);  // LAMP
    hub_set_shown(&hub, 3, true);  // NOTE: followed, but no number
    std::vector<uint8_t> forced = {1};
    // This only records the force in the hub for display. The samples pushed below keep their own
    // 7 for that variable, so the mark and the shown value come from different sources.
    hub_set_forced(&hub, 1, &forced);
    // The sample is a temporary that ends with this statement; the hub must take a copy, since the
    // read comes later.
    hub_push_sample(&hub, 10, f.sample(true, 7, 1, "a\x01z").data());
    hub_push_sample(&hub, 11, f.sample(false, 7, 2, "b").data());
    // The byte 0xff is not valid UTF-8, and the JSON library refuses to write such a string. It
    // therefore has to be escaped before it goes into the message.
    hub_push_log(&hub, {LogRecord{1, 0, 10, 0, 0, "bad \xff byte"}});
    HubRead read;
    // Arguments are the first sample wanted, the most samples, then the same two for the log.
    hub_read(&hub, 0, 100, 0, 100, &read);
    json update = json::parse(update_message(f.layout, read, RunFigures{}));
    EXPECT_EQ(update["type"], "update");
    EXPECT_EQ(update["tick"], 11);
    EXPECT_EQ(update["values"][0], "FALSE");
    EXPECT_EQ(update["values"][2], "T#2s");
    EXPECT_EQ(update["values"][3], "'b'");
    // Following and having a curve are separate: NOTE is listed as followed, yet no series exists
    // for it, since a string has no number.
    EXPECT_EQ(update["followed"], json::array({0, 3}));
    EXPECT_EQ(update["forced"], json::array({1}));
    EXPECT_EQ(update["samples"]["ticks"], json::array({10, 11}));
    EXPECT_EQ(update["samples"]["series"]["0"], json::array({1.0, 0.0}));
    EXPECT_FALSE(update["samples"]["series"].contains("3"));
    EXPECT_FALSE(update["samples"]["series"].contains("1"));  // not followed
    ASSERT_EQ(update["log"].size(), 1u);
    EXPECT_EQ(update["log"][0]["level_name"], "WARNING");
    EXPECT_EQ(update["log"][0]["text"], "bad \\xFF byte");
    EXPECT_FALSE(update["stats"].contains("latency"));  // the library keeps no statistics
}

// ---- Applying requests -----------------------------------------------------

// The library's debug calls, recorded in order.
std::vector<std::string> calls;
// Returning 0 lets the caller go on with its debug section; the call is recorded with its argument
// so that the tests see where a section begins.
int fake_suspend(int disable) {
    calls.push_back("suspend " + std::to_string(disable));
    return 0;
}
void fake_resume() { calls.push_back("resume"); }
void fake_reset() { calls.push_back("reset"); }
void fake_register(uint32_t index, void *force) {
    // A null pointer means tracing without a force. Only the first byte of a force is recorded,
    // which is the whole value for the BOOL and SINT used here; a wider type would show just its
    // low byte.
    calls.push_back("register " + std::to_string(index) +
                    (force ? " = " + std::to_string(*static_cast<uint8_t *>(force)) : ""));
}
int fake_log(uint8_t level, const char *buf, uint32_t size) {
    // The text comes with its length, so the record is built from both and does not look for a
    // terminator.
    calls.push_back("log " + std::to_string(level) + " " + std::string(buf, size));
    return 1;
}

// Only the calls that applying a request uses are set. The rest of the exports stay as Exports
// leaves them.
Exports fake_debug() {
    Exports d;
    d.suspend_debug = fake_suspend;
    d.resume_debug = fake_resume;
    d.reset_debug_variables = fake_reset;
    d.register_debug_variable = fake_register;
    d.log_message = fake_log;
    return d;
}

// The library has no call to release one variable. A release therefore resets all the marks and
// registers every field again, with the forces the hub still remembers. The hub's list of forces
// is what keeps the other variables forced, so it must be kept up to date with each request.
TEST(MonitorControl, ForceAddsAMarkAndReleaseKeepsTheOtherForces) {
    Fixture f;
    Hub hub;
    hub_init(&hub, f.table, f.layout, 20000000, 4, 2);
    Exports d = fake_debug();
    std::string error;
    // Requests share one hub, so each builds on those before it and their order matters. The
    // record is cleared just before applying, which leaves in the result only the calls of this
    // request.
    auto request = [&](RequestKind kind, const char *body) {
        Request r;
        EXPECT_TRUE(parse_request(kind, body, f.table, f.layout, &r, &error)) << error;
        calls.clear();
        EXPECT_TRUE(apply_request(r, &hub, d, &error)) << error;
        return calls;
    };
    using Calls = std::vector<std::string>;
    // A new force touches its own variable alone and leaves the marks of the others as they are.
    EXPECT_EQ(request(RequestKind::force, R"({"variable":"LAMP","value":"TRUE"})"),
              (Calls{"suspend 0", "register 0 = 1", "resume"}));
    EXPECT_EQ(request(RequestKind::force, R"({"variable":"LEVEL","value":"7"})"),
              (Calls{"suspend 0", "register 1 = 7", "resume"}));
    // Releasing LAMP: every mark again, LEVEL still forced, all within one section.
    EXPECT_EQ(request(RequestKind::release, R"({"variable":"LAMP"})"),
              (Calls{"suspend 0", "reset", "register 0", "register 1 = 7", "register 2", "register 3", "register 4",
                     "register 5", "resume"}));
    // The release must be noted in the hub as well, or the next release would force LAMP again.
    EXPECT_EQ(hub_forced_list(&hub), (std::vector<ForcedValue>{{1, {7}}})) << "LEVEL alone stays forced";
    // Following a variable is the host's matter: no library call.
    EXPECT_EQ(request(RequestKind::trace, R"({"variable":"DELAY","traced":true})"), Calls{});
    EXPECT_TRUE(hub_is_shown(&hub, 2));
    EXPECT_EQ(request(RequestKind::log, R"({"level":"INFO","text":"note"})"), (Calls{"log 2 note"}));

    // A library may lack the log call. The request still parses, and only applying it fails, with
    // an error for the client instead of a call through a null pointer.
    d.log_message = nullptr;
    Request r;
    ASSERT_TRUE(parse_request(RequestKind::log, R"({"level":1,"text":"x"})", f.table, f.layout, &r, &error));
    EXPECT_FALSE(apply_request(r, &hub, d, &error));
    EXPECT_NE(error.find("no log messages"), std::string::npos);
}

// ---- The hub ---------------------------------------------------------------

TEST(MonitorHub, TheRingKeepsTheNewestSamplesAndCountsGaps) {
    Fixture f;
    Hub hub;
    hub_init(&hub, f.table, f.layout, 20000000, 4, 2);
    // Ticks 4 and 5 are left out. The six samples get the sequence numbers 0 to 5, and the ring of
    // four keeps 2 to 5, which are ticks 3, 6, 7 and 8.
    for (uint64_t tick : {1, 2, 3, 6, 7, 8}) hub_push_sample(&hub, tick, f.sample(tick % 2 != 0, 0, 0, "").data());
    HubRead read;
    hub_read(&hub, 0, 100, 0, 100, &read);
    // Two losses are counted apart: gap is the number of samples pushed but overwritten before
    // this reader came, here 0 and 1, while missed counts ticks that never reached the hub.
    EXPECT_EQ(read.gap, 2u);
    EXPECT_EQ(read.first_seq, 2u);
    EXPECT_EQ(read.ticks, (std::vector<uint64_t>{3, 6, 7, 8}));
    EXPECT_EQ(read.next_seq, 6u);
    EXPECT_EQ(read.traces, 6u);
    EXPECT_EQ(read.missed, 2u);  // ticks 4 and 5
    EXPECT_EQ(read.latest_tick, 8u);
    // Reading from 6, the number the next sample will get, is what a client that has everything
    // does: no samples and no gap.
    hub_read(&hub, 6, 100, 0, 100, &read);
    EXPECT_TRUE(read.ticks.empty());
    EXPECT_EQ(read.gap, 0u);
    hub_read(&hub, 99, 100, 0, 100, &read);  // beyond what was pushed
    EXPECT_TRUE(read.ticks.empty());

    hub_push_log(&hub, {LogRecord{0, 0, 1, 0, 0, "one"}, LogRecord{0, 1, 1, 0, 0, "two"},
                        LogRecord{0, 2, 1, 0, 0, "three"}});
    // The log has its own sequence numbers. Record 0 was pushed out by the third, so a reader
    // starting at 0 gets 1 and 2, and goes on from 3.
    hub_read(&hub, 6, 100, 0, 100, &read);
    ASSERT_EQ(read.log.size(), 2u);  // the list keeps two
    EXPECT_EQ(read.log[0].text, "two");
    EXPECT_EQ(read.log_next_seq, 3u);
    uint64_t seq = 0, log_seq = 0;
    // Gives where to start reading in order to get the last three samples and the last log record:
    // 6 - 3 = 3 and 3 - 1 = 2.
    hub_positions(&hub, 3, 1, &seq, &log_seq);
    EXPECT_EQ(seq, 3u);
    EXPECT_EQ(log_seq, 2u);
}

// There is one force per field at most, set by a pointer to its bytes and taken away by a null
// pointer.
TEST(MonitorHub, ForcedValuesAreKeptPerFieldUntilReleased) {
    Fixture f;
    Hub hub;
    hub_init(&hub, f.table, f.layout, 20000000, 4, 2);
    std::vector<uint8_t> v = {5};
    hub_set_forced(&hub, 1, &v);
    EXPECT_EQ(hub_forced_list(&hub), (std::vector<ForcedValue>{{1, v}}));
    hub_set_forced(&hub, 1, nullptr);
    EXPECT_TRUE(hub_forced_list(&hub).empty());
    hub_set_shown(&hub, 99, true);  // beyond the layout: ignored
    // Asking about a field beyond the layout is allowed too and answers false.
    EXPECT_FALSE(hub_is_shown(&hub, 99));
}

// ---- Slow clients ----------------------------------------------------------

struct Pace : Fixture {
    Hub hub;
    ClientPolicy policy;
    uint64_t next_tick = 1;
    // A message takes at most five samples while the ring holds eight, so a client that is behind
    // needs more than one message. A backlog of 0 starts a new client at the newest sample,
    // without older ones. Following LAMP gives the samples a series.
    Pace() {
        policy.max_samples = 5;
        policy.backlog = 0;
        policy.stall_ns = 1000;
        hub_init(&hub, table, layout, 20000000, 8, 4);
        hub_set_shown(&hub, 0, true);
    }
    // The tick goes on from one call to the next, so samples have no missing ticks between them
    // and the sequence number is the tick minus 1.
    void push(int n) {
        for (int i = 0; i < n; ++i, ++next_tick) hub_push_sample(&hub, next_tick, sample(next_tick % 2 != 0, 0, 0, "").data());
    }
    // Each result stands at the position of its client. The time is given by the test, so stalls
    // can be tried without waiting, and the cursors are changed in place.
    std::vector<Outgoing> tick(std::vector<ClientCursor *> clients, int64_t now) {
        return broadcast_tick(&hub, clients, now, policy, RunFigures{});
    }
    static std::vector<uint64_t> ticks_of(const Outgoing &o) {
        // The message is dereferenced unchecked: make sure that the client got one before calling
        // this.
        return json::parse(*o.message)["samples"]["ticks"].get<std::vector<uint64_t>>();
    }
};

TEST(MonitorPace, AClientThatKeepsUpGetsEverySampleOnce) {
    Pace p;
    ClientCursor client;
    // The client joins before anything is pushed, so its cursor stands at the start and tick 1 is
    // the first sample it is owed.
    p.tick({&client}, 0);  // starts at the newest
    // Until this is called the first message counts as still on its way, and the client would be
    // passed over at the next tick.
    client_sent(&client);
    std::vector<uint64_t> got;
    for (int round = 0; round < 4; ++round) {
        p.push(3);
        std::vector<Outgoing> out = p.tick({&client}, round);
        ASSERT_TRUE(out[0].message);
        for (uint64_t t : Pace::ticks_of(out[0])) got.push_back(t);
        client_sent(&client);
    }
    EXPECT_EQ(got, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // A client that was never passed over and never outrun by the ring has both counts at 0.
    EXPECT_EQ(client.coalesced, 0u);
    EXPECT_EQ(client.lost, 0u);
}

TEST(MonitorPace, ASlowClientGetsOneUpdateWithAllItMissed) {
    Pace p;
    ClientCursor fast, slow;
    p.tick({&fast, &slow}, 0);
    client_sent(&fast);  // the slow one's first update is still on its way
    for (int round = 1; round <= 2; ++round) {
        p.push(2);
        std::vector<Outgoing> out = p.tick({&fast, &slow}, round);
        EXPECT_TRUE(out[0].message);
        // While a message is under way the client gets neither a second one nor a drop. Its cursor
        // stays where it is and the samples wait in the ring, so no queue builds up for it.
        EXPECT_FALSE(out[1].message);
        EXPECT_FALSE(out[1].drop);
        client_sent(&fast);
    }
    // One for each tick at which the client was passed over, not for each sample.
    EXPECT_EQ(slow.coalesced, 2u);
    client_sent(&slow);
    std::vector<Outgoing> out = p.tick({&fast, &slow}, 3);
    ASSERT_TRUE(out[0].message);  // the fast one gets the state, with no new sample
    EXPECT_TRUE(Pace::ticks_of(out[0]).empty());
    ASSERT_TRUE(out[1].message);
    // Two rounds of two samples fit the limit of five, so one message brings the slow client level
    // with the fast one.
    EXPECT_EQ(Pace::ticks_of(out[1]), (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST(MonitorPace, ClientsAtOneCursorShareOneText) {
    Pace p;
    ClientCursor a, b;
    p.push(2);
    std::vector<Outgoing> out = p.tick({&a, &b}, 0);
    ASSERT_TRUE(out[0].message && out[1].message);
    // Compares the pointers, not the texts: clients at the same cursor are to share one string, so
    // that the cost of building it does not grow with their number.
    EXPECT_EQ(out[0].message.get(), out[1].message.get());
}

TEST(MonitorPace, AClientFarBehindLosesTheOldestAndCatchesUpInSteps) {
    Pace p;
    ClientCursor client;
    p.tick({&client}, 0);
    client_sent(&client);
    // Samples 0 to 10 are pushed and 0 to 2 overwritten, which leaves ticks 4 to 11. The client
    // had read none of them, so its gap is 3.
    p.push(11);  // the ring holds 8
    std::vector<Outgoing> out = p.tick({&client}, 1);
    EXPECT_EQ(json::parse(*out[0].message)["samples"]["gap"], 3);
    EXPECT_EQ(Pace::ticks_of(out[0]), (std::vector<uint64_t>{4, 5, 6, 7, 8}));  // at most 5 a message
    client_sent(&client);
    // The rest follows at the next tick without new samples being pushed, since the cursor moved
    // only past what was sent.
    out = p.tick({&client}, 2);
    EXPECT_EQ(Pace::ticks_of(out[0]), (std::vector<uint64_t>{9, 10, 11}));
    // The loss is counted once, when the gap was met, and not again by the second message.
    EXPECT_EQ(client.lost, 3u);
}

TEST(MonitorPace, AStalledClientIsDroppedAndTheOthersGoOn) {
    Pace p;
    ClientCursor stalled, live;
    // Both get their first message at time 0. Only the live client finishes it, so the clock of
    // the other runs from 0.
    p.tick({&stalled, &live}, 0);
    client_sent(&live);
    std::vector<Outgoing> out = p.tick({&stalled, &live}, 1000);  // at the limit: still waited for
    EXPECT_FALSE(out[0].drop);
    client_sent(&live);
    p.push(1);
    // 1001 ns is past the limit of 1000. The drop is reported in the same tick that still serves
    // the live client, so one stalled connection holds up nobody else.
    out = p.tick({&stalled, &live}, 1001);
    EXPECT_TRUE(out[0].drop);
    ASSERT_TRUE(out[1].message);
    EXPECT_EQ(Pace::ticks_of(out[1]), (std::vector<uint64_t>{1}));
}

TEST(MonitorPace, TheStallClockRunsFromTheSendAndFromEachProgress) {
    Pace p;  // stall limit 1000 ns
    ClientCursor hello, slow;
    // The hello is sent outside the ticks: its clock starts when it does,
    // not at 0.
    client_send_started(&hello, 5000);
    // 5900 - 5000 is 900 ns, within the limit. Counted from 0 it would be 5900, and a client that
    // had just connected would be dropped.
    std::vector<Outgoing> out = p.tick({&hello}, 5900);
    EXPECT_FALSE(out[0].drop) << "the hello has been on its way 900 ns";
    // The hello takes the place of an update under way, so nothing else is sent until it is done.
    EXPECT_FALSE(out[0].message);
    // A message whose parts keep going out is waited for however long it
    // takes; once it stops making progress, the limit counts from its last.
    p.tick({&slow}, 0);
    for (int64_t t = 800; t <= 8000; t += 800) {
        // Each progress moves the start of the clock to t, and each check comes 900 ns after it.
        // The one message thus stays under way for nearly nine times the limit without a drop.
        client_progress(&slow, t);
        EXPECT_FALSE(p.tick({&slow}, t + 900)[0].drop) << "at " << t;
    }
    // The last progress was at 8000, so 9000 is exactly at the limit and still allowed; one
    // nanosecond more is not.
    EXPECT_FALSE(p.tick({&slow}, 9000)[0].drop);
    EXPECT_TRUE(p.tick({&slow}, 9001)[0].drop);
}

}  // namespace
}  // namespace monitor
}  // namespace host
