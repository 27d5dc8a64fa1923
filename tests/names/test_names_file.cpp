// The names file beside the library is the host's only description of the
// variable table, so it must agree with dbgvardsc entry by entry: the path
// names the instance record field whose cell the entry points at, and the
// IEC type, type code and size are the entry's.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/var_types.h"
#include "application/bell/bell.h"
#include "runtime/app_interface.h"

namespace {

// Parses the comma-separated names file into rows and holds them against the compiled table and
// the live instance records. One helper maps each path to a cell address and value size taken from
// RES0__INSTANCE0, another spells out the expected sequence of paths, and the tests join the
// three: by index into dbgvardsc, by path into the map, and by position into the sequence. The
// last test leaves the file aside and adds up the table itself. The tests read the file anew and
// change neither the table nor the instance, so they do not depend on the order they run in.
struct Row {
    uint32_t index;
    std::string path;
    std::string iec_type;
    uint32_t type_code;
    uint32_t size;
    std::string retain;
};

// Empty fields between commas are kept, but getline yields nothing after a trailing comma: "a,b,"
// gives two fields, not three. An empty line gives none.
std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    return fields;
}

// A missing file is recorded as a failure but does not stop here; the caller then gets an empty
// header and no rows, and its own row count assertion ends the test.
std::vector<Row> read_names_file(std::string *header) {
    std::ifstream in(TALVANE_NAMES_FILE);
    EXPECT_TRUE(in.good()) << "no names file at " << TALVANE_NAMES_FILE;
    std::vector<Row> rows;
    std::string line;
    std::getline(in, *header);
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line);
        // The header names seven columns, yet a row must split into six: an empty location after
        // the last comma produces no field. A row with a location filled in would give seven, fail
        // here and be left out of the result.
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() != 6) continue;
        rows.push_back({static_cast<uint32_t>(std::stoul(f[0])), f[1], f[2],
                        static_cast<uint32_t>(std::stoul(f[3])), static_cast<uint32_t>(std::stoul(f[4])), f[5]});
    }
    return rows;
}

struct Field {
    // Untyped because the records differ in type; the tests compare this address and do not read
    // through it.
    const void *cell;
    uint32_t value_size;  // size of the record field's value
};

// Every cell of RES0.INSTANCE0, named by its path, straight from the records.
std::map<std::string, Field> instance_fields() {
    std::map<std::string, Field> fields;
    PROGRAM0 &p = RES0__INSTANCE0;
// Takes the address of the whole record but the size of its value member alone, since the table
// points at the record while the file gives the value's size. A path entered twice would overwrite
// its first entry and leave the map short.
#define FIELD(path, cell) fields[path] = Field{&(cell), sizeof((cell).value)}
    const std::string bell = "RES0.INSTANCE0.BELL0.";
    FIELD(bell + "EN", p.BELL0.EN);
    FIELD(bell + "ENO", p.BELL0.ENO);
    FIELD(bell + "RING", p.BELL0.RING);
    FIELD(bell + "OFF_TIME1", p.BELL0.OFF_TIME1);
    FIELD(bell + "ON_TIME1", p.BELL0.ON_TIME1);
    FIELD(bell + "OFF_TIME2", p.BELL0.OFF_TIME2);
    FIELD(bell + "ON_TIME2", p.BELL0.ON_TIME2);
    FIELD(bell + "SOUND", p.BELL0.SOUND);
    FIELD(bell + "BLINK1", p.BELL0.BLINK1);
    FIELD(bell + "END1", p.BELL0.END1);
    FIELD(bell + "BLINK2", p.BELL0.BLINK2);
    FIELD(bell + "END2", p.BELL0.END2);
    // Pointers, not copies, so that the addresses recorded in the loop lie inside the instance
    // itself.
    const std::pair<const char *, TON *> timers[] = {{"OFF_TMR1", &p.BELL0.OFF_TMR1},
                                                     {"ON_TMR1", &p.BELL0.ON_TMR1},
                                                     {"OFF_TMR2", &p.BELL0.OFF_TMR2},
                                                     {"ON_TMR2", &p.BELL0.ON_TMR2}};
    for (const auto &[name, t] : timers) {
        const std::string prefix = bell + name + ".";
        FIELD(prefix + "EN", t->EN);
        FIELD(prefix + "ENO", t->ENO);
        FIELD(prefix + "IN", t->IN);
        FIELD(prefix + "PT", t->PT);
        FIELD(prefix + "Q", t->Q);
        FIELD(prefix + "ET", t->ET);
        FIELD(prefix + "MODE", t->MODE);
        FIELD(prefix + "LAST_IN", t->LAST_IN);
        FIELD(prefix + "NOW", t->NOW);
        FIELD(prefix + "START", t->START);
    }
    FIELD("RES0.INSTANCE0.RING_REQUEST", p.RING_REQUEST);
    FIELD("RES0.INSTANCE0.BELL_OUT", p.BELL_OUT);
    FIELD("RES0.INSTANCE0.SLOW_OFF", p.SLOW_OFF);
    FIELD("RES0.INSTANCE0.SLOW_ON", p.SLOW_ON);
    FIELD("RES0.INSTANCE0.FAST_OFF", p.FAST_OFF);
    FIELD("RES0.INSTANCE0.FAST_ON", p.FAST_ON);
#undef FIELD
    return fields;
}

// The order of the table: init order, depth first, BELL0 first with its
// timers expanded in place, then PROGRAM0's own variables.
std::vector<std::string> init_order() {
    // Written out by hand rather than derived from the table, so a reordering there shows up as a
    // difference. BELL0's EN and ENO take 0 and 1, the timers 2 to 41, the rest of BELL0 42 to 51
    // and PROGRAM0's own variables 52 to 57.
    std::vector<std::string> paths;
    const std::string bell = "RES0.INSTANCE0.BELL0.";
    paths.push_back(bell + "EN");
    paths.push_back(bell + "ENO");
    for (const char *timer : {"OFF_TMR1", "ON_TMR1", "OFF_TMR2", "ON_TMR2"}) {
        for (const char *v : {"EN", "ENO", "IN", "PT", "Q", "ET", "MODE", "LAST_IN", "NOW", "START"}) {
            paths.push_back(bell + timer + "." + v);
        }
    }
    for (const char *v : {"RING", "OFF_TIME1", "ON_TIME1", "OFF_TIME2", "ON_TIME2", "BLINK1", "END1",
                          "BLINK2", "END2", "SOUND"}) {
        paths.push_back(bell + v);
    }
    for (const char *v : {"RING_REQUEST", "BELL_OUT", "SLOW_OFF", "SLOW_ON", "FAST_OFF", "FAST_ON"}) {
        paths.push_back(std::string("RES0.INSTANCE0.") + v);
    }
    return paths;
}

TEST(NamesFile, HasTheAgreedHeaderAndOneRowPerEntry) {
    std::string header;
    const std::vector<Row> rows = read_names_file(&header);
    EXPECT_EQ(header, "index,path,iec_type,type_code,size,retain,location");
    ASSERT_EQ(rows.size(), dbgvardsc_count);
    EXPECT_EQ(dbgvardsc_count, 58u);
    for (uint32_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].index, i);
}

TEST(NamesFile, MatchesTheTableEntryByEntry) {
    std::string header;
    const std::vector<Row> rows = read_names_file(&header);
    const std::map<std::string, Field> fields = instance_fields();
    // 12 fields of BELL0, 4 timers of 10 fields and 6 program variables make 58. A new variable
    // needs a line in instance_fields and in init_order as well as a new count.
    ASSERT_EQ(fields.size(), 58u) << "every cell of the instance has one path";
    ASSERT_EQ(rows.size(), dbgvardsc_count);
    std::map<std::string, int> seen;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        const VarDescriptor &entry = dbgvardsc[row.index];
        auto field = fields.find(row.path);
        // Must end the test on an unknown path, because the checks below dereference the iterator.
        ASSERT_NE(field, fields.end()) << "path names no field of RES0.INSTANCE0";
        EXPECT_EQ(entry.cell, field->second.cell) << "entry " << row.index;
        EXPECT_EQ(entry.type, row.type_code) << "entry " << row.index;
        EXPECT_EQ(talvane::type_size(entry.type), row.size);
        EXPECT_EQ(field->second.value_size, row.size) << "the field's own value size";
        // Asserted first because the next line compares a std::string with this pointer, which
        // must not be null.
        ASSERT_NE(talvane::type_name(row.type_code), nullptr);
        EXPECT_EQ(row.iec_type, talvane::type_name(row.type_code));
        EXPECT_EQ(talvane::type_kind(entry.type), TYPE_KIND_VALUE) << "the bell has value cells only";
        EXPECT_EQ(row.retain, "0") << "RES0 initialises the bell without the retain mark";
        ++seen[row.path];
    }
    // With 58 rows, 58 known paths and no path seen twice, the file covers every field of the map.
    for (const auto &[path, count] : seen) EXPECT_EQ(count, 1) << path;
}

TEST(NamesFile, ListsTheVariablesInInitOrder) {
    std::string header;
    const std::vector<Row> rows = read_names_file(&header);
    const std::vector<std::string> expected = init_order();
    // Equal lengths keep expected[i] in range and guarantee that entry 4 exists for the check at
    // the end.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].path, expected[i]) << "entry " << i;
    // The example the host documentation uses.
    EXPECT_EQ(rows[4].path, "RES0.INSTANCE0.BELL0.OFF_TMR1.IN");
}

TEST(VariableTable, SizesAddUpToTheTraceCapacity) {
    uint32_t total = 0;
    uint32_t bools = 0, times = 0, sints = 0;
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        total += talvane::type_size(dbgvardsc[i].type);
        bools += dbgvardsc[i].type == 15;
        times += dbgvardsc[i].type == 10;
        sints += dbgvardsc[i].type == 2;
    }
    EXPECT_EQ(total, 226u);
    EXPECT_EQ(debug_buffer_capacity, 226u);
    // An entry raises at most one of the three counters, so a sum of 58 shows that the table holds
    // no fourth type code.
    EXPECT_EQ(bools + times + sints, 58u);
    EXPECT_EQ(sints, 4u);  // one MODE per timer
}

}  // namespace
