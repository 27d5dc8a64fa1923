// The names file: parsing, the file beside a library, and finding variables
// by full path or unambiguous suffix.
#include <gtest/gtest.h>

#include "bell_names.h"
#include "talvane/types.h"
#include "host/names.h"
#include "platform/host_services.h"

using namespace host;

// Checks how CSV text becomes a NameTable and how names are then resolved against it. Tests start
// either from the 58-entry bell table or from a small CSV literal passed to parse_names, which
// fills a table or returns false with an error text. The tables then go to find_variable for a
// single entry, to find_selection for a block of entries, or to the checks that compare a table
// with what a library reports. Tests share no state, so they can run in any order, and expected
// positions and counts are tied to the bell's layout: a change to its list means updating the
// numbers here.
TEST(NamesFile, ParsesTheBellTable) {
    NameTable table = bell_table();
    // ASSERT rather than EXPECT, because the lines below index up to entry 53 and would read past
    // the end of a shorter table.
    ASSERT_EQ(table.entries.size(), 58u);
    EXPECT_EQ(table.entries[4].path, "RES0.INSTANCE0.BELL0.OFF_TMR1.IN");
    EXPECT_EQ(table.entries[4].type_code, 15u);
    EXPECT_EQ(table.entries[53].path, "RES0.INSTANCE0.BELL_OUT");
    // The spot checks look at two entries only; the sum of all sizes also notices a wrong size in
    // one of the others.
    uint32_t total = 0;
    for (const VarEntry &e : table.entries) total += e.size;
    EXPECT_EQ(total, 226u);
}

TEST(NamesFile, AcceptsCarriageReturnsAndBlankLines) {
    NameTable table;
    std::string error;
    // The second line ends in CR LF, the third holds nothing but CR LF, and the index jumps from 0
    // to 2. All three are legal: a blank line adds no entry, and indexes may leave gaps as long as
    // they rise.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\r\n0,A.B,BOOL,15,1\r\n\r\n2,A.C,string,16,127\r\n",
                            &table, &error))
        << error;
    ASSERT_EQ(table.entries.size(), 2u);
    // The entry at position 1 carries index 2, so position in the vector and index in the
    // library's table are different numbers and must not be swapped.
    EXPECT_EQ(table.entries[1].index, 2u);
    // The file says "string"; the parser stores type names in upper case.
    EXPECT_EQ(table.entries[1].iec_type, "STRING");
}

// The retain column: files of this build have it, files of older builds do
// not and still load (nothing counts as retained then).
TEST(NamesFile, ReadsTheRetainColumnAndFilesWithout) {
    // The length of retained doubles as the expected number of entries, so a case with an empty
    // list expects a table without entries.
    struct Case {
        const char *text;
        bool retain_known;
        std::vector<bool> retained;
    };
    // The last case is a header alone: it parses, gives no entries, and still sets retain_known,
    // because that flag comes from the header and not from the rows.
    const Case cases[] = {
        {"index,path,iec_type,type_code,size,retain\n0,P.A,BOOL,15,1,1\n1,P.B,TIME,10,8,0\n2,P.C,DINT,4,4,1\n",
         true, {true, false, true}},
        {"index,path,iec_type,type_code,size,retain\r\n0,P.A,BOOL,15,1,0\r\n\r\n", true, {false}},
        {"index,path,iec_type,type_code,size\n0,P.A,BOOL,15,1\n1,P.B,TIME,10,8\n", false, {false, false}},
        {"index,path,iec_type,type_code,size,retain\n", true, {}},
    };
    for (const Case &c : cases) {
        NameTable table;
        std::string error;
        ASSERT_TRUE(parse_names(c.text, &table, &error)) << c.text << error;
        EXPECT_EQ(table.retain_known, c.retain_known) << c.text;
        ASSERT_EQ(table.entries.size(), c.retained.size()) << c.text;
        for (size_t i = 0; i < c.retained.size(); ++i) EXPECT_EQ(table.entries[i].retained, c.retained[i]) << c.text << i;
    }
    // A table parsed again forgets the column of the previous file.
    NameTable table;
    std::string error;
    // The same table object is filled twice, first with the column and then without it. A parser
    // that only ever set retain_known would leave it true from the first file.
    ASSERT_TRUE(parse_names(cases[0].text, &table, &error));
    ASSERT_TRUE(parse_names(cases[2].text, &table, &error));
    EXPECT_FALSE(table.retain_known);
}

TEST(NamesFile, ReadsTheLocationColumnAndFilesWithout) {
    NameTable table;
    std::string error;
    // The row for P.C ends in a comma, so it still has its seven fields and the last one is empty.
    // That is how a file with the column says an entry has no location.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size,retain,location\n"
                            "0,P.A,BOOL,15,1,0,%QX0.7\n1,P.B,DINT,4,4,1,%MD2\n2,P.C,TIME,10,8,0,\n",
                            &table, &error))
        << error;
    EXPECT_TRUE(table.location_known);
    EXPECT_TRUE(table.retain_known);
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_TRUE(table.entries[0].located);
    // Turning the parsed location back into text checks the area, the size letter and the numbers
    // in one comparison.
    EXPECT_EQ(location_text(table.entries[0].location), "%QX0.7");
    EXPECT_TRUE(table.entries[1].retained);
    EXPECT_EQ(location_text(table.entries[1].location), "%MD2");
    EXPECT_FALSE(table.entries[2].located);
    // Files of older builds: nothing located.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size,retain\n0,P.A,BOOL,15,1,0\n", &table, &error));
    // This table held located entries a moment ago, so the check also shows that a second parse
    // leaves nothing of them behind.
    EXPECT_FALSE(table.location_known);
    EXPECT_FALSE(table.entries[0].located);
}

// The labels column of an application with enumerations: an entry of
// enumeration type lists its values, the others leave it empty. Paths with a
// comma come quoted, as CSV quotes them.
TEST(NamesFile, ReadsTheLabelsColumnAndQuotedPaths) {
    NameTable table;
    std::string error;
    // The rows mix the forms an empty field can take: row 0 leaves location bare, row 3 writes it
    // as a quoted empty string, and both mean not located. Row 2 has a location but no labels. Row
    // 4 uses a signed "+1" and the largest 64-bit value.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size,retain,location,labels\n"
                            "0,P.STATE,INT,3,2,0,,IDLE=0;RUN=10;Fault=-1\n"
                            "1,\"P.M[1,2]\",INT,3,2,1,,IDLE=0;RUN=10;Fault=-1\n"
                            "2,P.N,DINT,4,4,0,%MD0,\n"
                            "3,\"P.M[2,1]\",USINT,6,1,0,\"\",A=0;B=255\n"
                            "4,P.BIG,ULINT,9,8,0,,A=+1;B=18446744073709551615\n",
                            &table, &error))
        << error;
    EXPECT_TRUE(table.labels_known);
    EXPECT_TRUE(table.location_known);
    ASSERT_EQ(table.entries.size(), 5u);
    // A reference into entries, good only until the table is parsed again further down; parsing
    // refills the vector, so state must not be used after that.
    const VarEntry &state = table.entries[0];
    ASSERT_NE(state.labels, nullptr);
    ASSERT_EQ(state.labels->size(), 3u);
    EXPECT_EQ((*state.labels)[1].name, "RUN");
    EXPECT_EQ((*state.labels)[1].pattern, 10u);
    EXPECT_EQ((*state.labels)[2].name, "Fault");
    // pattern is the raw bits cut to the entry's size, while value keeps the sign. For Fault=-1 on
    // a 2-byte INT that gives pattern 0xFFFF and value -1; a comparison with memory needs the
    // first, a display the second.
    EXPECT_EQ((*state.labels)[2].pattern, 0xFFFFu) << "a negative value at the entry's width";
    EXPECT_EQ((*state.labels)[2].value, -1);
    EXPECT_EQ(table.entries[1].path, "P.M[1,2]");
    EXPECT_TRUE(table.entries[1].retained);
    // This compares pointers, not contents: rows 0 and 1 spell out the same labels and must end up
    // pointing at one list.
    EXPECT_EQ(table.entries[1].labels, state.labels) << "one list for the entries of one enumeration";
    // An empty labels field gives a null pointer, not an empty list, so code that reads labels has
    // to test for null first.
    EXPECT_EQ(table.entries[2].labels, nullptr);
    EXPECT_TRUE(table.entries[2].located);
    ASSERT_NE(table.entries[3].labels, nullptr);
    EXPECT_EQ((*table.entries[3].labels)[1].pattern, 255u);
    EXPECT_FALSE(table.entries[3].located);
    ASSERT_NE(table.entries[4].labels, nullptr);
    EXPECT_EQ((*table.entries[4].labels)[0].pattern, 1u);
    EXPECT_EQ((*table.entries[4].labels)[1].pattern, UINT64_MAX) << "every value of an unsigned type";
    size_t position = 0;
    std::vector<size_t> candidates;
    // The quotes belong to the CSV and not to the path, so a lookup gives the name without them.
    // Case is ignored here as well, and the comma inside the brackets is just part of the
    // component.
    EXPECT_EQ(find_variable(table, "m[1,2]", &position, &candidates), Lookup::found);
    EXPECT_EQ(position, 1u);
    // A file without the column has no labels.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size,retain,location\n0,P.A,INT,3,2,0,\n", &table, &error));
    EXPECT_FALSE(table.labels_known);
    EXPECT_EQ(table.entries[0].labels, nullptr);
}

TEST(NamesFile, RejectsMalformedFiles) {
    struct Case {
        const char *text;
        // Matched anywhere in the error, so a case can pin only the part that matters, such as the
        // line number and the reason.
        const char *error_part;
    };
    const std::string h = "index,path,iec_type,type_code,size\n";
    // Some cases sit right at a limit. Index 1 given twice fails because indexes must strictly
    // rise. Bit 8 in %QX0.8 is one past the last bit of a byte. 40000 is above an INT's 32767, -1
    // is below a UINT's 0, and 18446744073709551616 is one more than 64 bits hold. A=0;a=1 counts
    // as a repeat because label names ignore case. In the last case the doubled quote is valid CSV
    // for one quote character, so the row splits correctly and it is the path rule that refuses
    // it.
    const Case cases[] = {
        {"", "empty"},
        {"index,path,type\n0,A,BOOL,15,1\n", "line 1: expected the header"},
        {"0,A,BOOL,15,1\n", "line 1: expected the header"},
        {"index,path,iec_type,type_code,size\n0,A,BOOL,15\n", "line 2: expected 5 fields"},
        {"index,path,iec_type,type_code,size\nx,A,BOOL,15,1\n", "line 2: bad index"},
        {"index,path,iec_type,type_code,size\n1,A,BOOL,15,1\n1,B,BOOL,15,1\n", "line 3: index 1 does not follow"},
        {"index,path,iec_type,type_code,size\n0,A B,BOOL,15,1\n", "line 2: bad path"},
        {"index,path,iec_type,type_code,size\n0,A..B,BOOL,15,1\n", "line 2: bad path"},
        {"index,path,iec_type,type_code,size\n0,A,BO OL,15,1\n", "line 2: bad type name"},
        {"index,path,iec_type,type_code,size\n0,A,BOOL,-1,1\n", "line 2: bad type code"},
        {"index,path,iec_type,type_code,size\n0,A,TIME,10,4\n", "line 2: size 4 does not match type code 10"},
        {"index,path,iec_type,type_code,size\n0,A,STRING,36,126\n", "does not match type code 36 (127 bytes)"},
        // The retain column: 1 or 0 on every line, exactly when the header has it.
        {"index,path,iec_type,type_code,size,retain\n0,A,BOOL,15,1,2\n", "line 2: bad retain mark \"2\" (1 or 0)"},
        {"index,path,iec_type,type_code,size,retain\n0,A,BOOL,15,1,\n", "line 2: bad retain mark \"\""},
        {"index,path,iec_type,type_code,size,retain\n0,A,BOOL,15,1,yes\n", "line 2: bad retain mark \"yes\""},
        {"index,path,iec_type,type_code,size,retain\n0,A,BOOL,15,1, 1\n", "line 2: bad retain mark"},
        {"index,path,iec_type,type_code,size,retain\n0,A,BOOL,15,1,1\n1,B,BOOL,15,1\n",
         "line 3: expected 6 fields, as the header has, found 5"},
        {"index,path,iec_type,type_code,size\n0,A,BOOL,15,1\n1,B,BOOL,15,1,1\n",
         "line 3: expected 5 fields, as the header has, found 6"},
        {"index,path,iec_type,type_code,size,retained\n0,A,BOOL,15,1,1\n", "line 1: expected the header"},
        {"index,path,iec_type,type_code,size,retain,extra\n0,A,BOOL,15,1,1,0\n", "line 1: expected the header"},
        // The location column: empty, or a location that fits the type.
        {"index,path,iec_type,type_code,size,retain,location\n0,A,BOOL,15,1,0\n", "line 2: expected 7 fields"},
        {"index,path,iec_type,type_code,size,retain,location\n0,A,BOOL,15,1,0,%QX0.8\n",
         "line 2: bad location \"%QX0.8\""},
        {"index,path,iec_type,type_code,size,retain,location\n0,A,BOOL,15,1,0,QX0.0\n", "line 2: bad location"},
        {"index,path,iec_type,type_code,size,retain,location\n0,A,INT,3,2,0,%QX0.0\n",
         "line 2: A at %QX0.0 is a bit and holds a BOOL, not a INT"},
        {"index,path,iec_type,type_code,size,retain,location\n0,A,DINT,4,4,0,%MW0\n",
         "line 2: A at %MW0 holds 2 bytes, and DINT takes 4"},
        {"index,path,iec_type,type_code,size,retain,location\n0,A,TIME,10,8,0,%ML0\n",
         "holds a number or bit string, not a TIME"},
        // The labels column: NAME=VALUE pairs of an integer entry.
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,3,2,0,\n", "line 2: expected 8 fields"},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,BOOL,15,1,0,,ON=1\n",
         "line 2: A: labels \"ON=1\" on an entry of type BOOL"},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,3,2,0,,RUN\n", "line 2: A: bad label \"RUN\""},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,3,2,0,,1X=0\n", "bad label \"1X=0\""},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,3,2,0,,A=0;;B=1\n", "bad label \"\""},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,3,2,0,,A=40000\n", "bad label \"A=40000\""},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,UINT,7,2,0,,A=-1\n", "bad label \"A=-1\""},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,3,2,0,,A=0;a=1\n", "label a is given twice"},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,7,2,0,,A=0\n", "A: labels \"A=0\" on an entry"},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,INT,60,2,0,,A=0\n", "A: labels \"A=0\" on an entry"},
        {"index,path,iec_type,type_code,size,retain,location,labels\n0,A,ULINT,9,8,0,,A=18446744073709551616\n",
         "bad label"},
        // CSV quotes: closed, and nothing after the closing one.
        {"index,path,iec_type,type_code,size\n0,\"M[1,2],BOOL,15,1\n", "line 2: a quoted field is not closed"},
        {"index,path,iec_type,type_code,size\n0,\"M[1,2]\"x,BOOL,15,1\n", "line 2: a quoted field is not closed"},
        {"index,path,iec_type,type_code,size\n0,M\"1,BOOL,15,1\n", "line 2: a quoted field is not closed"},
        {"index,path,iec_type,type_code,size\n0,\"M[\"\"]\",BOOL,15,1\n", "line 2: bad path"},
    };
    for (const Case &c : cases) {
        NameTable table;
        std::string error;
        // EXPECT lets the loop go on, so one run shows all the cases that fail; the file text in
        // the message tells which they are.
        EXPECT_FALSE(parse_names(c.text, &table, &error)) << c.text;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << "error: " << error << "\nfile: " << c.text;
    }
}

// The directory is kept, a leading "lib" is dropped, everything from the library suffix on goes,
// and ".variables.csv" is added. So "build/libbell.so.1" loses its version number too, and
// "app.so" shows that the prefix is optional.
TEST(NamesFile, LivesBesideTheLibrary) {
    EXPECT_EQ(names_file_for_library("/opt/x/lib/libtalvane.so"), "/opt/x/lib/talvane.variables.csv");
    EXPECT_EQ(names_file_for_library("./libtalvane_pyapp.so"), "./talvane_pyapp.variables.csv");
    EXPECT_EQ(names_file_for_library("build/libbell.so.1"), "build/bell.variables.csv");
    EXPECT_EQ(names_file_for_library("app.so"), "app.variables.csv");
    // This system's own separator and library file name.
    const std::string sep(1, plat_path_separator());
    // Building the name from the platform's own prefix and suffix makes the same expectation hold
    // where libraries are not called lib*.so.
    const std::string library = std::string(plat_library_prefix()) + "talvane" + plat_library_suffix();
    EXPECT_EQ(names_file_for_library("x" + sep + "lib" + sep + library), "x" + sep + "lib" + sep + "talvane.variables.csv");
}

// The message has to contain the path that was tried, since the user may have named only the
// library and never seen the derived file name.
TEST(NamesFile, MissingFileNamesThePath) {
    NameTable table;
    std::string error;
    EXPECT_FALSE(load_names_file("/nonexistent/talvane.variables.csv", &table, &error));
    EXPECT_NE(error.find("/nonexistent/talvane.variables.csv"), std::string::npos) << error;
}

TEST(VariableLookup, FullPathsAndSuffixes) {
    NameTable table = bell_table();
    struct Case {
        const char *name;
        Lookup result;
        // Rows that expect ambiguous or unknown put 0 here, and the loop does not look at it.
        uint32_t index;  // when found
    };
    // A name matches when it equals the whole path or a tail of it that begins right after a dot.
    // "TMR1.Q" is a tail of "OFF_TMR1.Q" as text, but it begins inside a component, so it is
    // unknown. A trailing dot and an empty name match nothing either.
    const Case cases[] = {
        {"RES0.INSTANCE0.BELL_OUT", Lookup::found, 53},
        {"BELL_OUT", Lookup::found, 53},
        {"bell_out", Lookup::found, 53},  // IEC names ignore case
        {"INSTANCE0.BELL_OUT", Lookup::found, 53},
        {"OFF_TMR1.Q", Lookup::found, 6},
        {"BELL0.EN", Lookup::found, 0},
        {"RING_REQUEST", Lookup::found, 52},
        {"Q", Lookup::ambiguous, 0},
        {"EN", Lookup::ambiguous, 0},
        {"TMR1.Q", Lookup::unknown, 0},  // suffixes start at a component
        {"ELL_OUT", Lookup::unknown, 0},
        {"BELL_OUT.", Lookup::unknown, 0},
        {"NOPE", Lookup::unknown, 0},
        {"", Lookup::unknown, 0},
    };
    for (const Case &c : cases) {
        size_t position = 0;
        std::vector<size_t> candidates;
        Lookup result = find_variable(table, c.name, &position, &candidates);
        EXPECT_EQ(result, c.result) << c.name;
        // position means something only after found, and index only in rows that expect found; a
        // mismatch between the two has already been reported by the line above.
        if (result == Lookup::found && c.result == Lookup::found) {
            EXPECT_EQ(table.entries[position].index, c.index) << c.name;
        }
    }
}

TEST(VariableLookup, AmbiguityListsTheCandidates) {
    NameTable table = bell_table();
    size_t position = 0;
    std::vector<size_t> candidates;
    Lookup result = find_variable(table, "Q", &position, &candidates);
    ASSERT_EQ(result, Lookup::ambiguous);
    // Four paths in the bell end in the component Q, and all of them are returned as candidates,
    // so the message can be built without searching again.
    EXPECT_EQ(candidates.size(), 4u);
    std::string message = lookup_error(table, "Q", result, candidates);
    EXPECT_NE(message.find("ambiguous variable \"Q\""), std::string::npos) << message;
    EXPECT_NE(message.find("RES0.INSTANCE0.BELL0.OFF_TMR1.Q"), std::string::npos) << message;
    EXPECT_NE(message.find("RES0.INSTANCE0.BELL0.ON_TMR2.Q"), std::string::npos) << message;

    // Emptied so that the message for MISSING cannot draw on the four candidates left from Q.
    candidates.clear();
    result = find_variable(table, "MISSING", &position, &candidates);
    EXPECT_NE(lookup_error(table, "MISSING", result, candidates).find("unknown variable \"MISSING\""),
              std::string::npos);
}

TEST(VariableLookup, ShortNamesAreUniqueSuffixes) {
    NameTable table = bell_table();
    // The short name is the shortest tail that fits one entry only. BELL_OUT is unique by itself,
    // but Q ends four paths, so entry 6 needs one component more and becomes OFF_TMR1.Q; EN grows
    // to BELL0.EN for the same reason.
    EXPECT_EQ(short_name(table, 53), "BELL_OUT");
    EXPECT_EQ(short_name(table, 6), "OFF_TMR1.Q");
    EXPECT_EQ(short_name(table, 0), "BELL0.EN");
    EXPECT_EQ(short_name(table, 47), "BLINK1");
    // Every short name finds its own entry again.
    for (size_t i = 0; i < table.entries.size(); ++i) {
        size_t position = 0;
        std::vector<size_t> candidates;
        ASSERT_EQ(find_variable(table, short_name(table, i), &position, &candidates), Lookup::found);
        EXPECT_EQ(position, i);
    }
}

TEST(VariableLookup, BlocksSelectEverythingUnderThem) {
    NameTable table = bell_table();
    struct Case {
        const char *name;
        Lookup result;
        // Filled with the block's full path as the file spells it, even when the name typed was
        // "bell0". An empty string is the only sign that a single variable was meant.
        const char *block;   // "" for one variable
        size_t count;        // entries meant
        size_t first;        // the first entry's index
    };
    // The counts follow from the order of the bell's list: BELL0 covers positions 0 to 51,
    // OFF_TMR1 the ten from 2 to 11, and ON_TMR2 the ten from 32 to 41. The six entries from 52 on
    // lie directly under INSTANCE0, which is why it has 58 and BELL0 only 52.
    const Case cases[] = {
        {"RES0.INSTANCE0.BELL0", Lookup::found, "RES0.INSTANCE0.BELL0", 52, 0},
        {"BELL0", Lookup::found, "RES0.INSTANCE0.BELL0", 52, 0},
        {"bell0", Lookup::found, "RES0.INSTANCE0.BELL0", 52, 0},
        {"OFF_TMR1", Lookup::found, "RES0.INSTANCE0.BELL0.OFF_TMR1", 10, 2},
        {"BELL0.ON_TMR2", Lookup::found, "RES0.INSTANCE0.BELL0.ON_TMR2", 10, 32},
        {"INSTANCE0", Lookup::found, "RES0.INSTANCE0", 58, 0},
        {"RES0", Lookup::found, "RES0", 58, 0},
        // A variable is still one variable.
        {"BELL_OUT", Lookup::found, "", 1, 53},
        {"OFF_TMR1.Q", Lookup::found, "", 1, 6},
        {"RES0.INSTANCE0.BELL0.EN", Lookup::found, "", 1, 0},
        // A block's name must start at a component and end at one.
        {"ELL0", Lookup::unknown, "", 0, 0},
        {"INSTANCE0.BELL", Lookup::unknown, "", 0, 0},
        {"RES0.INSTANCE0.BELL0.", Lookup::unknown, "", 0, 0},
        {"Q", Lookup::ambiguous, "", 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<size_t> positions;
        std::vector<std::string> candidates;
        std::string block;
        Lookup result = find_selection(table, c.name, &positions, &block, &candidates);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(block, c.block) << c.name;
        ASSERT_EQ(positions.size(), c.count) << c.name;
        // Unknown and ambiguous names leave positions empty, and calling front() on an empty
        // vector is undefined.
        if (c.count == 0) continue;
        EXPECT_EQ(positions.front(), c.first) << c.name;
        // Strictly rising positions mean file order and no entry selected twice.
        for (size_t k = 1; k < positions.size(); ++k) EXPECT_LT(positions[k - 1], positions[k]) << c.name;
    }
}

// An array is a block of its elements, and an element of structures or of
// arrays a block of its own: --trace A traces A[0] to A[2].
TEST(VariableLookup, ArraysSelectTheirElements) {
    NameTable table;
    std::string error;
    // P.AB is there to catch a plain prefix comparison: "A" must take P.A[0] to P.A[2] and leave
    // P.AB out, because a block's name has to be followed by a dot or a bracket.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n"
                            "0,P.A[0],INT,3,2\n1,P.A[1],INT,3,2\n2,P.A[2],INT,3,2\n3,P.AB,INT,3,2\n"
                            "4,\"P.M[1,1]\",INT,3,2\n5,\"P.M[1,2]\",INT,3,2\n"
                            "6,P.PTS[0].X,INT,3,2\n7,P.PTS[0].Y,INT,3,2\n8,P.PTS[1].X,INT,3,2\n9,P.PTS[1].Y,INT,3,2\n"
                            "10,P.G[1][2],INT,3,2\n11,P.G[2][2],INT,3,2\n",
                            &table, &error))
        << error;
    struct Case {
        const char *name;
        const char *block;
        std::vector<size_t> positions;
    };
    // "G[2]" covers only the entry G[2][2], yet it is reported as the block P.G[2], while "A[1]"
    // is a whole path's tail and gives an empty block. So the kind of match decides, not the
    // number of entries.
    const Case cases[] = {
        {"A", "P.A", {0, 1, 2}},          {"p.a", "P.A", {0, 1, 2}},        {"M", "P.M", {4, 5}},
        {"PTS", "P.PTS", {6, 7, 8, 9}},   {"PTS[1]", "P.PTS[1]", {8, 9}},   {"G", "P.G", {10, 11}},
        {"G[2]", "P.G[2]", {11}},         {"A[1]", "", {1}},                {"M[1,2]", "", {5}},
        {"PTS[0].Y", "", {7}},
    };
    for (const Case &c : cases) {
        std::vector<size_t> positions;
        std::vector<std::string> candidates;
        std::string block;
        EXPECT_EQ(find_selection(table, c.name, &positions, &block, &candidates), Lookup::found) << c.name;
        EXPECT_EQ(block, c.block) << c.name;
        EXPECT_EQ(positions, c.positions) << c.name;
    }
}

TEST(VariableLookup, ABlockAndAVariableOfOneNameAreAmbiguous) {
    NameTable table;
    std::string error;
    // P.A.X makes P.A a block, and P.B.A is a variable whose last component is A, so the name "A"
    // fits one of each.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n0,P.A.X,BOOL,15,1\n1,P.B.A,BOOL,15,1\n", &table,
                            &error))
        << error;
    std::vector<size_t> positions;
    std::vector<std::string> candidates;
    std::string block;
    EXPECT_EQ(find_selection(table, "A", &positions, &block, &candidates), Lookup::ambiguous);
    // The order matters to this comparison: the matching variable comes first, then the block.
    EXPECT_EQ(candidates, (std::vector<std::string>{"P.B.A", "P.A"}));
    EXPECT_NE(selection_error(table, "A", Lookup::ambiguous, candidates).find("ambiguous name \"A\": it ends 2 paths"),
              std::string::npos);
    // The full path settles it, since P.B.A does not end in "P.A". The output arguments are reused
    // from the ambiguous call, so the result must not depend on what they held before.
    EXPECT_EQ(find_selection(table, "P.A", &positions, &block, &candidates), Lookup::found);
    EXPECT_EQ(block, "P.A");
}

TEST(VariableLookup, MisspeltNamesGetTheNearestCandidates) {
    NameTable table = bell_table();
    struct Case {
        const char *name;
        bool with_blocks;
        std::vector<std::string> suggestions;
    };
    // The misspellings are a missing letter, two letters swapped, and one wrong character. Where
    // several names are equally close, as BLINK1 and BLINK2 are to BLINK3, all are returned in
    // table order. BELL0 is a block, so BELL1 finds it only when with_blocks is set.
    const Case cases[] = {
        {"BEL_OUT", false, {"BELL_OUT"}},
        {"bell_otu", false, {"BELL_OUT"}},
        {"BLINK3", false, {"BLINK1", "BLINK2"}},
        {"OFF_TMR3.Q", false, {"OFF_TMR1.Q", "OFF_TMR2.Q"}},
        {"BELL1", true, {"BELL0"}},
        {"BELL1", false, {}},
        {"COMPLETELY_ELSE", false, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(nearest_names(table, c.name, c.with_blocks), c.suggestions) << c.name;
    }
    size_t position = 0;
    std::vector<size_t> candidates;
    // The two messages show the fallback: with a near name the error suggests it, and without one
    // it points to the command that lists the variables.
    EXPECT_EQ(lookup_error(table, "BEL_OUT", Lookup::unknown, candidates),
              "unknown variable \"BEL_OUT\" (did you mean BELL_OUT?)");
    (void)position;
    EXPECT_EQ(lookup_error(table, "NOPE_NOPE", Lookup::unknown, candidates),
              "unknown variable \"NOPE_NOPE\" (talvane vars lists them)");
}

// All short names at once are the ones short_name gives one by one, also
// where a suffix of one path is the whole path of another, and where paths
// differ only in case.
TEST(VariableLookup, AllShortNamesAtOnceMatchOneByOne) {
    NameTable tricky;
    std::string error;
    // "C" ends three paths here, and "B.C" is both the whole path of entry 1 and a tail of entries
    // 0 and 2. P.Q and p.q are equal once case is ignored, so no tail, not even the full path,
    // tells them apart by the usual matching.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n"
                            "0,A.B.C,BOOL,15,1\n"
                            "1,B.C,BOOL,15,1\n"
                            "2,X.B.C,BOOL,15,1\n"
                            "3,Q,BOOL,15,1\n"
                            "4,P.Q,BOOL,15,1\n"
                            "5,p.q,BOOL,15,1\n"
                            "6,R.S.T,BOOL,15,1\n",
                            &tricky, &error))
        << error;
    for (const NameTable &table : {bell_table(), tricky}) {
        std::vector<std::string> all = short_names(table);
        ASSERT_EQ(all.size(), table.entries.size());
        // The two functions are held against each other and not against fixed texts, so a change
        // to the shortening rule has to be made in both.
        for (size_t i = 0; i < table.entries.size(); ++i) EXPECT_EQ(all[i], short_name(table, i)) << i;
    }
}

// The names file against the library's own table: the bell's file matches
// the bell; a file of another build is refused, saying where.
namespace {
// Takes the index as a position, which works because the bell's 58 indexes run from 0 to 57
// without a gap. Past the end it returns a code that no entry has.
uint32_t bell_type_of(uint32_t index) { return index < 58 ? bell_table().entries[index].type_code : 0xFFFFFFFFu; }
}  // namespace

TEST(NamesFile, IsCheckedAgainstTheLibrary) {
    std::string error;
    EXPECT_TRUE(check_names_against_library(bell_table(), 58, bell_type_of, &error)) << error;
    struct Case {
        const char *what;
        std::string csv;
        const char *message;
    };
    std::string csv = bell_names_csv();
    // Works on a copy, so the cases do not affect each other. If the text to replace is no longer
    // in the bell's CSV, find returns npos and replace throws, so the test fails instead of
    // checking an unchanged file.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string out = csv;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    // In the last case the remaining 57 entries all agree with the library, so only comparing the
    // counts can reveal the missing one. The second case appends index 58, the first number
    // outside 0 to 57.
    const Case cases[] = {
        {"a smaller type", replaced("55,RES0.INSTANCE0.SLOW_ON,TIME,10,8", "55,RES0.INSTANCE0.SLOW_ON,BOOL,15,1"),
         "RES0.INSTANCE0.SLOW_ON (index 55) has type code 15 (1 bytes), the library's entry type code 10 (8 bytes)"},
        {"an index past the table", csv + "58,RES0.INSTANCE0.EXTRA,BOOL,15,1\n",
         "index 58 (RES0.INSTANCE0.EXTRA) is past the library's table of 58 variables"},
        {"an entry missing", replaced("57,RES0.INSTANCE0.FAST_ON,TIME,10,8\n", ""),
         "it lists 57 variables, the library's table has 58"},
    };
    for (const Case &c : cases) {
        NameTable table;
        // The altered files are still well formed and must parse; the difference shows only when
        // they are compared with the library.
        ASSERT_TRUE(parse_names(c.csv, &table, &error)) << c.what << ": " << error;
        error.clear();
        EXPECT_FALSE(check_names_against_library(table, 58, bell_type_of, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

// The retain marks against the flags the library's walk reports after its
// init: the walk passes over code 60, so the flags line up with the other
// entries. A file without the column is not checked.
TEST(NamesFile, RetainMarksAreCheckedAgainstTheLibrarysFlags) {
    // The flags have one element less than the table has entries: with P.SKIPPED passed over,
    // flags[1] belongs to P.B, index 2, and flags[2] to P.C, index 3. Pairing flags with entries
    // by position would compare the wrong ones.
    const std::string names =
        "index,path,iec_type,type_code,size,retain\n"
        "0,P.A,BOOL,15,1,1\n"
        "1,P.SKIPPED,BOOL,60,0,0\n"
        "2,P.B,TIME,10,8,0\n"
        "3,P.C,DINT,4,4,1\n";
    const uint8_t R = RETAIN_FLAG, T = DEBUG_FLAG, F = FORCE_FLAG;
    struct Case {
        const char *what;
        std::vector<uint8_t> flags;  // per walked entry: A, B, C
        const char *error;           // null: the marks match
    };
    // Only the retain bit counts; the debug and force bits may be set on any entry. When several
    // marks differ, the first is named and the rest are counted, so three differences read as one
    // plus "2 more". A list of two flags is refused for its length, as three entries are walked.
    const Case cases[] = {
        {"the same marks", {R, 0, R}, nullptr},
        {"other flags do not count", {uint8_t(R | T | F), uint8_t(T | F), R}, nullptr},
        {"one not retained", {R, 0, 0}, "P.C (index 3) is marked retained, the library does not retain it"},
        {"one more retained", {R, R, R}, "P.B (index 2) is not marked retained, the library retains it"},
        {"all differ", {0, R, 0},
         "P.A (index 0) is marked retained, the library does not retain it (and 2 more differ)"},
        {"another count", {R, 0}, "the library's walk visits 2 variables, the names file lists 3"},
    };
    NameTable table;
    std::string error;
    ASSERT_TRUE(parse_names(names, &table, &error)) << error;
    for (const Case &c : cases) {
        // A successful check is expected to leave the error empty, so text from the case before
        // must be gone first.
        error.clear();
        EXPECT_EQ(check_retain_marks(table, c.flags, &error), c.error == nullptr) << c.what;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "") << c.what;
    }
    NameTable old_file;
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n0,P.A,BOOL,15,1\n", &old_file, &error));
    // P.A has no mark and the flag says retained, which would be an error in a file with the
    // column. Success here shows that retain_known is what switches the check on.
    EXPECT_TRUE(check_retain_marks(old_file, {R}, &error)) << "an older file has no marks to check";
}
