// The declaration stage and the tables' emission, compiled in-process:
// the names files of the applications that exist against the generator's
// (kept as expected files), the variable table of every kind of variable,
// tasks and the compiled tick, globals, the default configuration, initial
// values in the init functions, the name rule, and rewriting only what
// changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/compile.h"
#include "compiler/names.h"

namespace fs = std::filesystem;
using namespace talvane::compiler;

namespace {

// Opens in binary mode so the bytes compare exactly, with no translation of line endings. A file
// that can't be opened gives an empty string and no error, so a caller for whom a missing file
// matters has to test for empty, as the applications test does.
std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// kLibrary is built from kSource, so the two must stay in this order: objects at namespace scope
// in one source file are initialised from top to bottom.
const std::string kSource = TALVANE_SOURCE_DIR;
const std::string kLibrary = kSource + "/application/blocks/blocks.st";

// Compiles one ST text (with the library's blocks) without writing.
struct Compiled {
    // Owns the generated texts. The reference that file() returns points into this member, so it
    // is valid only as long as the Compiled object is.
    CompileResult result;
    std::string diagnostics;

    // Finds a generated file by the end of its name, because the front part changes with the
    // application (P, PLANT, config). The first match wins. The size test must come first: the
    // subtraction is unsigned and would wrap for a name shorter than the suffix.
    const std::string &file(const std::string &suffix) const {
        for (const GeneratedFile &f : result.files) {
            if (f.name.size() >= suffix.size() && f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return f.text;
            }
        }
        // Static, so the returned reference stays valid after the call. ADD_FAILURE marks the test
        // as failed but does not stop it; the caller goes on with an empty text.
        static const std::string none;
        ADD_FAILURE() << "no generated file ends in " << suffix;
        return none;
    }
    std::string names() const { return file(".variables.csv"); }
    std::string tables() const { return file("_tables.cpp"); }
    std::string header() const { return file(".h"); }
};

// The text is registered under the same name that sources lists, which is how the compiler finds
// it without a file on disk. The library is given by its path. No out_dir is set, so the results
// are only looked at in memory through result.files.
Compiled compile_text(const std::string &text) {
    CompileOptions options;
    options.libraries.push_back(kLibrary);
    options.sources.push_back("test.st");
    options.texts.push_back({"test.st", text});
    std::ostringstream diagnostics;
    // Members in a braced initialiser are evaluated from left to right, so compile() has filled
    // the stream before str() reads it. Constructor arguments in parentheses would give no such
    // guarantee.
    Compiled c{compile(options, diagnostics), diagnostics.str()};
    return c;
}

// The names file without its header line.
std::string rows(const Compiled &c) {
    // Cuts after the first newline. With a header and no entries the result is empty, which is
    // what the case of the program without variables expects. If there were no newline at all,
    // npos + 1 would wrap to 0 and the whole text would come back.
    std::string n = c.names();
    return n.substr(n.find('\n') + 1);
}

// ---- The applications of today -------------------------------------------

struct Application {
    // Used twice: as the application name given to the compiler, which becomes the front of the
    // generated file names, and as the name of the expected file in TALVANE_EXPECTED_DIR.
    const char *name;
    const char *declaration;
};

// Compiles real declaration files from the source tree and compares the whole names file with a
// stored copy, so a change of order, size, code or path in a single row fails. A deliberate change
// of the format needs the expected files changed with it.
TEST(Applications, NamesFilesAreTheGeneratorsWithALocationColumn) {
    const Application applications[] = {
        {"bell", "application/bell/bell.st"},
        {"tank", "examples/own_program/tank.st"},
        {"marks", "tests/retain_marks/marks.st"},
        {"pyapp", "tests/python_app/app/pyapp.st"},
    };
    for (const Application &app : applications) {
        CompileOptions options;
        options.libraries.push_back(kLibrary);
        options.sources.push_back(kSource + "/" + app.declaration);
        options.name = app.name;
        std::ostringstream diagnostics;
        CompileResult result = compile(options, diagnostics);
        ASSERT_TRUE(result.ok) << app.name << ":\n" << diagnostics.str();
        // Stricter than result.ok: a compile that succeeds but prints something fails here too.
        EXPECT_EQ(diagnostics.str(), "") << app.name;
        std::string expected = read(fs::path(TALVANE_EXPECTED_DIR) / (std::string(app.name) + ".variables.csv"));
        // read() returns an empty string for a missing file, so this is where an absent expected
        // file shows up. An ASSERT leaves the test function, so the applications after this one
        // are not tried.
        ASSERT_FALSE(expected.empty()) << app.name;
        // Without this flag a compile that produced no names file would pass, since the comparison
        // inside the loop would never run.
        bool found = false;
        for (const GeneratedFile &f : result.files) {
            if (f.name == std::string(app.name) + ".variables.csv") {
                found = true;
                EXPECT_EQ(f.text, expected) << app.name;
            }
        }
        EXPECT_TRUE(found) << app.name;
    }
}

// Looks for fragments of the tables file, not the whole text, so other parts may change freely.
// Times are in nanoseconds: 20000000 is a tick of 20 ms. The init fragment spans several lines on
// purpose: it fixes that EN and ENO are set before OFF_TMR1. The buffer capacity is searched for
// without its number, so its size is not fixed here.
TEST(Applications, BellKeepsItsEntryPointsAndInitOrder) {
    CompileOptions options;
    options.libraries.push_back(kLibrary);
    options.sources.push_back(kSource + "/application/bell/bell.st");
    // Replaces the name in the generated #include; the last fragment in the list below checks that
    // this path appears right after the SDK header.
    options.header = "application/bell/bell.h";
    std::ostringstream diagnostics;
    CompileResult result = compile(options, diagnostics);
    ASSERT_TRUE(result.ok) << diagnostics.str();
    EXPECT_EQ(result.name, "config");
    std::string tables;
    for (const GeneratedFile &f : result.files) {
        if (f.name == "config_tables.cpp") tables = f.text;
    }
    for (const char *expected : {
             "TALVANE_EXPORT uint64_t common_ticktime__ = 20000000ULL;",
             "TALVANE_EXPORT uint32_t greatest_tick_count__ = 0;",
             "TALVANE_EXPORT PROGRAM0 RES0__INSTANCE0;",
             "TALVANE_EXPORT uint8_t TASK0;",
             "TALVANE_EXPORT void BELL_init__(BELL *data__, IEC_BOOL retain) {\n"
             "    init_var(data__->EN, IEC_BOOL{1}, retain);\n"
             "    init_var(data__->ENO, IEC_BOOL{1}, retain);\n"
             "    TON_init__(&data__->OFF_TMR1, retain);",
             "    init_var(data__->SLOW_OFF, time_literal(1, 0), retain);",
             "TALVANE_EXPORT void RES0_run__(uint32_t tick) {\n    (void)tick;\n    TASK0 = 1;\n"
             "    PROGRAM0_body__(&RES0__INSTANCE0);\n}",
             "TALVANE_EXPORT void config_init__(void) { RES0_init__(); }",
             "constexpr uint32_t debug_buffer_capacity = ",
             "#include \"talvane/sdk.h\"\n#include \"application/bell/bell.h\"",
         }) {
        EXPECT_NE(tables.find(expected), std::string::npos) << expected;
    }
}

// Types and blocks that come from a library must not be defined again in the application's header,
// nor get an init function in its tables. Their layout is asserted instead. The numbers follow
// from the cells: an INT cell takes 3 bytes and a BOOL cell 2, so B sits at offset 3 and PAIR
// takes 5. LIBBLOCK adds EN and ENO in front: 2 + 2 + 5 = 9.
TEST(Applications, ALibrarysTypesAndBlocksAreCheckedNotDeclared) {
    CompileOptions options;
    options.libraries = {kLibrary, "lib.st"};
    options.sources = {"app.st"};
    options.texts = {{"lib.st", "TYPE PAIR : STRUCT A : INT; B : BOOL; END_STRUCT; END_TYPE\n"
                                "FUNCTION_BLOCK LIBBLOCK VAR_INPUT Q : PAIR; END_VAR END_FUNCTION_BLOCK\n"},
                     {"app.st", "PROGRAM P VAR X : LIBBLOCK; Y : PAIR; END_VAR END_PROGRAM"}};
    std::ostringstream diagnostics;
    CompileResult result = compile(options, diagnostics);
    ASSERT_TRUE(result.ok) << diagnostics.str();
    std::string header, tables;
    for (const GeneratedFile &f : result.files) {
        if (f.name == "P.h") header = f.text;
        if (f.name == "P_tables.cpp") tables = f.text;
    }
    EXPECT_EQ(header.find("typedef struct PAIR"), std::string::npos) << header;
    EXPECT_EQ(header.find("typedef struct LIBBLOCK"), std::string::npos) << header;
    EXPECT_EQ(tables.find("LIBBLOCK_init__(LIBBLOCK *data__"), std::string::npos);
    EXPECT_NE(tables.find("static_assert(offsetof(PAIR, B) == 3"), std::string::npos) << tables;
    EXPECT_NE(tables.find("static_assert(sizeof(LIBBLOCK) == 9,"), std::string::npos) << tables;
}

// A lone semicolon counts as a statement, so EMPTY gets a generated body while NATIVE and P, with
// none, are left for hand-written code to define. All three still have a prototype in the header,
// which is what such code is compiled against.
TEST(Applications, APouWithoutStatementsIsNativeAndOneWithAnEmptyStatementIsNot) {
    Compiled c = compile_text(
        "FUNCTION_BLOCK NATIVE VAR_INPUT X : INT; END_VAR END_FUNCTION_BLOCK\n"
        "FUNCTION_BLOCK EMPTY VAR_INPUT X : INT; END_VAR ; END_FUNCTION_BLOCK\n"
        "PROGRAM P VAR A : NATIVE; B : EMPTY; END_VAR END_PROGRAM");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    // A reference into c.result.files, valid because c lives until the end of the test.
    const std::string &bodies = c.file("_bodies.cpp");
    EXPECT_EQ(bodies.find("NATIVE_body__(NATIVE *data__)"), std::string::npos) << bodies;
    EXPECT_NE(bodies.find("EMPTY_body__(EMPTY *data__)"), std::string::npos) << bodies;
    EXPECT_EQ(bodies.find("P_body__(P *data__)"), std::string::npos) << bodies;
    // Every record's body is declared, native or not.
    for (const char *prototype : {"void NATIVE_body__(NATIVE *data__);", "void EMPTY_body__(EMPTY *data__);",
                                  "void P_body__(P *data__);"}) {
        EXPECT_NE(c.header().find(prototype), std::string::npos) << prototype;
    }
}

// ---- The variable table ----------------------------------------------------

struct TableCase {
    // Printed when a case fails; it takes no part in the comparison.
    const char *what;
    const char *source;
    const char *rows;  // the names file's rows
};

// Columns are index, path, type, type code, size in bytes, retain mark, location and, where
// enumerations occur, labels. The last array index runs fastest, so M gives [1,0], [1,1], [2,0],
// [2,1], and those paths are quoted because they contain a comma. Function block instances list EN
// and ENO ahead of their own variables. NON_RETAIN wins over a RETAIN instance: KEPT.Y is 0 while
// KEPT.X is 1. An enumeration label without a value continues from the one before: GREEN := 5
// makes BLUE 6.
const TableCase kTableCases[] = {
    {"every elementary type with its code and size",
     "PROGRAM P VAR A : REAL; B : LREAL; C : SINT; D : INT; E : DINT; F : LINT; G : USINT; H : UINT; I : UDINT;\n"
     "J : ULINT; K : TIME; L : BYTE; M : WORD; N : DWORD; O : LWORD; Q : BOOL; R : STRING; S : DATE; T : TOD;\n"
     "U : DT; END_VAR END_PROGRAM",
     "0,RES0.INSTANCE0.A,REAL,0,4,0,\n1,RES0.INSTANCE0.B,LREAL,1,8,0,\n2,RES0.INSTANCE0.C,SINT,2,1,0,\n"
     "3,RES0.INSTANCE0.D,INT,3,2,0,\n4,RES0.INSTANCE0.E,DINT,4,4,0,\n5,RES0.INSTANCE0.F,LINT,5,8,0,\n"
     "6,RES0.INSTANCE0.G,USINT,6,1,0,\n7,RES0.INSTANCE0.H,UINT,7,2,0,\n8,RES0.INSTANCE0.I,UDINT,8,4,0,\n"
     "9,RES0.INSTANCE0.J,ULINT,9,8,0,\n10,RES0.INSTANCE0.K,TIME,10,8,0,\n11,RES0.INSTANCE0.L,BYTE,11,1,0,\n"
     "12,RES0.INSTANCE0.M,WORD,12,2,0,\n13,RES0.INSTANCE0.N,DWORD,13,4,0,\n14,RES0.INSTANCE0.O,LWORD,14,8,0,\n"
     "15,RES0.INSTANCE0.Q,BOOL,15,1,0,\n16,RES0.INSTANCE0.R,STRING,16,127,0,\n17,RES0.INSTANCE0.S,DATE,17,8,0,\n"
     "18,RES0.INSTANCE0.T,TOD,18,8,0,\n19,RES0.INSTANCE0.U,DT,19,8,0,\n"},
    {"located variables carry their location",
     "PROGRAM P VAR IN0 AT %IX0.3 : BOOL; OUT AT %qw2 : WORD; M AT %MD4 : REAL; L AT %ML1 : LINT; X : INT; END_VAR\n"
     "END_PROGRAM",
     "0,RES0.INSTANCE0.IN0,BOOL,15,1,0,%IX0.3\n1,RES0.INSTANCE0.OUT,WORD,12,2,0,%QW2\n"
     "2,RES0.INSTANCE0.M,REAL,0,4,0,%MD4\n3,RES0.INSTANCE0.L,LINT,5,8,0,%ML1\n4,RES0.INSTANCE0.X,INT,3,2,0,\n"},
    {"array elements, members and quoted paths",
     "TYPE POINT : STRUCT X : INT; Y : BOOL; END_STRUCT; END_TYPE\n"
     "PROGRAM P VAR A : ARRAY[-1..0] OF INT; M : ARRAY[1..2, 0..1] OF BYTE; S : POINT; R : ARRAY[2..2] OF POINT; END_VAR\n"
     "END_PROGRAM",
     "0,RES0.INSTANCE0.A[-1],INT,3,2,0,\n1,RES0.INSTANCE0.A[0],INT,3,2,0,\n"
     "2,\"RES0.INSTANCE0.M[1,0]\",BYTE,11,1,0,\n3,\"RES0.INSTANCE0.M[1,1]\",BYTE,11,1,0,\n"
     "4,\"RES0.INSTANCE0.M[2,0]\",BYTE,11,1,0,\n5,\"RES0.INSTANCE0.M[2,1]\",BYTE,11,1,0,\n"
     "6,RES0.INSTANCE0.S.X,INT,3,2,0,\n7,RES0.INSTANCE0.S.Y,BOOL,15,1,0,\n"
     "8,RES0.INSTANCE0.R[2].X,INT,3,2,0,\n9,RES0.INSTANCE0.R[2].Y,BOOL,15,1,0,\n"},
    {"an enumeration is its holder's cell with its labels; a subrange its base's",
     "TYPE COLOR : (RED, GREEN := 5, BLUE) := GREEN; END_TYPE TYPE SMALL : USINT(1..9); END_TYPE\n"
     "PROGRAM P VAR C : COLOR; D : DINT (A, B := -3); SMALL : SMALL; END_VAR END_PROGRAM",
     "0,RES0.INSTANCE0.C,INT,3,2,0,,RED=0;GREEN=5;BLUE=6\n1,RES0.INSTANCE0.D,DINT,4,4,0,,A=0;B=-3\n"
     "2,RES0.INSTANCE0.SMALL,USINT,6,1,0,,\n"},
    {"elements and members of enumeration type have its labels",
     "TYPE MODE : BYTE (OFF, ON := 200); END_TYPE TYPE SLOT : STRUCT M : MODE; N : INT; END_STRUCT; END_TYPE\n"
     "PROGRAM P VAR A : ARRAY[0..1] OF MODE; S : SLOT; END_VAR END_PROGRAM",
     "0,RES0.INSTANCE0.A[0],BYTE,11,1,0,,OFF=0;ON=200\n1,RES0.INSTANCE0.A[1],BYTE,11,1,0,,OFF=0;ON=200\n"
     "2,RES0.INSTANCE0.S.M,BYTE,11,1,0,,OFF=0;ON=200\n3,RES0.INSTANCE0.S.N,INT,3,2,0,,\n"},
    {"retain marks: RETAIN, inside RETAIN instances, NON_RETAIN inside them",
     "FUNCTION_BLOCK BOX VAR X : INT; END_VAR VAR NON_RETAIN Y : INT; END_VAR VAR RETAIN Z : INT; END_VAR\n"
     "END_FUNCTION_BLOCK\n"
     "PROGRAM P VAR PLAIN : BOX; END_VAR VAR RETAIN KEPT : BOX; END_VAR END_PROGRAM",
     "0,RES0.INSTANCE0.PLAIN.EN,BOOL,15,1,0,\n1,RES0.INSTANCE0.PLAIN.ENO,BOOL,15,1,0,\n"
     "2,RES0.INSTANCE0.PLAIN.X,INT,3,2,0,\n3,RES0.INSTANCE0.PLAIN.Y,INT,3,2,0,\n4,RES0.INSTANCE0.PLAIN.Z,INT,3,2,1,\n"
     "5,RES0.INSTANCE0.KEPT.EN,BOOL,15,1,1,\n6,RES0.INSTANCE0.KEPT.ENO,BOOL,15,1,1,\n"
     "7,RES0.INSTANCE0.KEPT.X,INT,3,2,1,\n8,RES0.INSTANCE0.KEPT.Y,INT,3,2,0,\n9,RES0.INSTANCE0.KEPT.Z,INT,3,2,1,\n"},
    {"globals of the file, the configuration and the resource come first",
     "VAR_GLOBAL G1 : INT; END_VAR VAR_GLOBAL RETAIN G2 : BOOL; END_VAR\n"
     "PROGRAM P VAR_EXTERNAL G1 : INT; CG : DINT; END_VAR VAR X : INT; END_VAR END_PROGRAM\n"
     "CONFIGURATION C VAR_GLOBAL CG : DINT; END_VAR RESOURCE R1 VAR_GLOBAL RG : BYTE; END_VAR\n"
     "TASK T (INTERVAL := T#10ms); PROGRAM I WITH T : P; END_RESOURCE END_CONFIGURATION",
     "0,G1,INT,3,2,0,\n1,G2,BOOL,15,1,1,\n2,CG,DINT,4,4,0,\n3,R1.RG,BYTE,11,1,0,\n4,R1.I.X,INT,3,2,0,\n"},
    {"a program with no variables has an empty table",
     "PROGRAM P END_PROGRAM", ""},
};

// Compares all rows at once, so a missing, extra or reordered entry fails. A case that doesn't
// compile ends the loop; one with wrong rows is reported and the next cases still run.
TEST(VariableTable, EveryKindOfVariable) {
    for (const TableCase &c : kTableCases) {
        Compiled compiled = compile_text(c.source);
        ASSERT_TRUE(compiled.result.ok) << c.what << ":\n" << compiled.diagnostics;
        EXPECT_EQ(rows(compiled), c.rows) << c.what;
    }
}

// The labels column exists only in the files of applications with an
// entry of enumeration type: the others' files stay as readers that predate
// it read them.
TEST(VariableTable, TheLabelsColumnOnlyWithEnumerations) {
    const std::string plain = "index,path,iec_type,type_code,size,retain,location\n";
    // COLOR is declared here but no variable has that type. The declaration alone must not bring
    // in the labels column.
    Compiled without = compile_text("TYPE COLOR : (RED, GREEN); END_TYPE PROGRAM P VAR X : INT; END_VAR END_PROGRAM");
    ASSERT_TRUE(without.result.ok) << without.diagnostics;
    // The compared prefix includes the newline, which proves that location is the last column and
    // nothing follows it.
    EXPECT_EQ(without.names().substr(0, plain.size()), plain);
    Compiled with = compile_text("TYPE COLOR : (RED, GREEN); END_TYPE PROGRAM P VAR X : INT; C : COLOR; END_VAR END_PROGRAM");
    ASSERT_TRUE(with.result.ok) << with.diagnostics;
    // Once the column exists it applies to the whole file: X, which has no labels, still gets an
    // empty last field, so the rows keep the same number of commas.
    EXPECT_EQ(with.names(), "index,path,iec_type,type_code,size,retain,location,labels\n"
                            "0,RES0.INSTANCE0.X,INT,3,2,0,,\n1,RES0.INSTANCE0.C,INT,3,2,0,,RED=0;GREEN=1\n");
}

// The 140000 entries are checked in parts of 65536. The first part is all BYTE: 65536 bytes. The
// second holds the remaining 4464 bytes of A and 61072 INTs of B: 4464 + 122144 = 126608. The
// third holds the last 8928 INTs: 17856. Together they make 210000, the same as the buffer
// capacity.
TEST(VariableTable, ALargeTableIsCheckedInParts) {
    Compiled c = compile_text("PROGRAM P VAR A : ARRAY[1..70000] OF BYTE; B : ARRAY[1..70000] OF INT; END_VAR END_PROGRAM");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    std::string t = c.tables();
    EXPECT_NE(t.find("static_assert(talvane::table_trace_size(dbgvardsc + 0, 65536) == 65536,"), std::string::npos);
    EXPECT_NE(t.find("static_assert(talvane::table_trace_size(dbgvardsc + 65536, 65536) == 126608,"), std::string::npos);
    EXPECT_NE(t.find("static_assert(talvane::table_trace_size(dbgvardsc + 131072, 8928) == 17856,"), std::string::npos);
    EXPECT_NE(t.find("static_assert(debug_buffer_capacity == 210000,"), std::string::npos);
}

// The buffer has room for one value of each entry: three DINTs of 4 bytes and a STRING of 127 give
// 12 + 127 = 139. Generated arrays count from 0 whatever the declared bounds are, so A[3] of
// ARRAY[1..3] is A[2] in the table and keeps its own index only in the trailing comment.
TEST(VariableTable, TableSizeAndBufferFollowTheEntries) {
    Compiled c = compile_text("PROGRAM P VAR A : ARRAY[1..3] OF DINT; S : STRING; END_VAR END_PROGRAM");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    std::string t = c.tables();
    EXPECT_NE(t.find("constexpr uint32_t debug_buffer_capacity = 139;"), std::string::npos) << t;
    EXPECT_NE(t.find("{&RES0__INSTANCE0.A[2], 4},  // 2 RES0.INSTANCE0.A[3]"), std::string::npos) << t;
    EXPECT_NE(t.find("static_assert(dbgvardsc_count == 4,"), std::string::npos);
    // C++ has no arrays of length zero and standard C no structure without members, so a program
    // without variables gets placeholders: one skipped table entry, a buffer of one byte and a
    // dummy member in its record.
    Compiled empty = compile_text("PROGRAM P END_PROGRAM");
    ASSERT_TRUE(empty.result.ok) << empty.diagnostics;
    EXPECT_NE(empty.tables().find("dbgvardsc[] = {{nullptr, TYPE_CODE_SKIP}}"), std::string::npos);
    EXPECT_NE(empty.tables().find("uint8_t debug_buffer[1];"), std::string::npos);
    EXPECT_NE(empty.header().find("uint8_t unused__;"), std::string::npos);
}

// ---- Tasks and the compiled tick --------------------------------------------

TEST(Tasks, CommonTickPeriodsPriorityAndTheWrap) {
    Compiled c = compile_text(
        "PROGRAM A END_PROGRAM PROGRAM B END_PROGRAM\n"
        "CONFIGURATION PLANT VAR_GLOBAL GO : BOOL; END_VAR\n"
        " RESOURCE R1\n"
        "  TASK SLOW (INTERVAL := T#50ms, PRIORITY := 2);\n"
        "  TASK FAST (INTERVAL := T#20ms, PRIORITY := 1);\n"
        "  TASK SAME (INTERVAL := T#30ms, PRIORITY := 1);\n"
        "  TASK ONCE (SINGLE := GO, PRIORITY := 0);\n"
        "  PROGRAM S1 WITH SLOW : A;\n"
        "  PROGRAM F1 WITH FAST : B;\n"
        "  PROGRAM M1 WITH SAME : A;\n"
        "  PROGRAM LOOSE : B;\n"
        "  PROGRAM O1 WITH ONCE : A;\n"
        " END_RESOURCE\n"
        "END_CONFIGURATION");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    EXPECT_EQ(c.result.name, "PLANT");
    std::string t = c.tables();
    // The tick is the greatest common divisor of the intervals: 50, 20 and 30 ms give 10 ms,
    // written in nanoseconds. ONCE has no interval and takes no part.
    EXPECT_NE(t.find("common_ticktime__ = 10000000ULL;"), std::string::npos) << t;
    // Periods 5, 2 and 3 ticks: __tick wraps at their least common multiple.
    EXPECT_NE(t.find("greatest_tick_count__ = 30;"), std::string::npos) << t;
    // The task flags are all worked out before the first body runs. ONCE fires on a rising edge:
    // for GO = 0, 1, 1 it is 0, 1, 0, because ONCE_single__ keeps the value of the previous tick
    // and is updated after the test. A lower priority number runs first, and FAST goes before
    // SAME, its equal, in declaration order. LOOSE has no task, so it runs unconditionally and
    // last. At tick 6, FAST, SAME and LOOSE run.
    EXPECT_NE(t.find("    SLOW = (tick % 5u == 0) ? 1 : 0;\n    FAST = (tick % 2u == 0) ? 1 : 0;\n"
                     "    SAME = (tick % 3u == 0) ? 1 : 0;\n    ONCE = ((GO.value && !ONCE_single__)) ? 1 : 0;\n"
                     "    ONCE_single__ = GO.value;\n"
                     "    if (ONCE) A_body__(&R1__O1);\n    if (FAST) B_body__(&R1__F1);\n"
                     "    if (SAME) A_body__(&R1__M1);\n    if (SLOW) A_body__(&R1__S1);\n    B_body__(&R1__LOOSE);\n"),
              std::string::npos)
        << t;
}

// Two resources whose instances are both called I; the resource prefix keeps them apart as R1__I
// and R2__I. The tick is 10 ms, so T1 is due at every tick and needs neither the modulo nor an if
// around its call. T2 is due at every second tick and, with priority 1 against 5, runs first
// although its resource is declared later.
TEST(Tasks, PrioritiesOrderATickAcrossResources) {
    Compiled c = compile_text(
        "PROGRAM A VAR X : INT; END_VAR END_PROGRAM\n"
        "CONFIGURATION C RESOURCE R1 TASK T1 (INTERVAL := T#10ms, PRIORITY := 5); PROGRAM I WITH T1 : A; END_RESOURCE\n"
        "RESOURCE R2 TASK T2 (INTERVAL := T#20ms, PRIORITY := 1); PROGRAM I WITH T2 : A; END_RESOURCE END_CONFIGURATION");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    std::string t = c.tables();
    EXPECT_NE(t.find("void config_run__(uint32_t tick) {\n    T1 = 1;\n    T2 = (tick % 2u == 0) ? 1 : 0;\n"
                     "    if (T2) A_body__(&R2__I);\n    A_body__(&R1__I);\n}"),
              std::string::npos)
        << t;
    // Each resource alone, too.
    EXPECT_NE(t.find("void R1_run__(uint32_t tick) {\n    (void)tick;\n    T1 = 1;\n    A_body__(&R1__I);\n}"),
              std::string::npos);
    // Priority orders the calls only. The table and the extern declarations keep the order in
    // which the resources are written.
    EXPECT_EQ(rows(c), "0,R1.I.X,INT,3,2,0,\n1,R2.I.X,INT,3,2,0,\n");
    EXPECT_NE(c.header().find("extern A R1__I;\nextern A R2__I;"), std::string::npos);
}

// Without a CONFIGURATION the compiler supplies resource RES0, instance INSTANCE0 and a tick of 20
// ms, and the application takes the program's name. Most other cases in these tests rely on this,
// which is why their paths begin with RES0.INSTANCE0.
TEST(Tasks, OneProgramWithoutConfigurationGetsTheDefault) {
    Compiled c = compile_text("PROGRAM Crossing VAR WAIT : TIME := T#1.5s; END_VAR END_PROGRAM");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    EXPECT_TRUE(c.result.default_configuration);
    EXPECT_EQ(c.result.name, "Crossing");
    EXPECT_EQ(c.result.program, "Crossing");
    EXPECT_EQ(rows(c), "0,RES0.INSTANCE0.WAIT,TIME,10,8,0,\n");
    EXPECT_NE(c.tables().find("common_ticktime__ = 20000000ULL;"), std::string::npos);
    // Times are split into seconds and nanoseconds: 1.5 s becomes 1 and 500000000.
    EXPECT_NE(c.tables().find("init_var(data__->WAIT, time_literal(1, 500000000), retain);"), std::string::npos);
}

// ---- Initial values -------------------------------------------------------------

struct InitCase {
    const char *declaration;  // one VAR line of a program
    const char *init;         // what its init function does
};

// Both parts of a negative time carry the sign: -2 s 500 ms is (-2, -500000000). The smallest LINT
// is written as a subtraction because C++ has no negative literals and 9223372036854775808 doesn't
// fit a signed 64-bit integer. Without an initial value a subrange starts at its lower bound and
// an enumeration at its first label. In [2(7), 1] the 7 is repeated twice, giving 7, 7, 1, and the
// loop before it leaves X[3] at 0. Strings are emitted as hex bytes with their length.
const InitCase kInitCases[] = {
    {"X : INT := -5;", "init_var(data__->X, IEC_INT{-5}, retain);"},
    {"X : INT := INT#16#7FFF;", "init_var(data__->X, IEC_INT{32767}, retain);"},
    {"X : LINT := -9223372036854775808;", "init_var(data__->X, IEC_LINT{-9223372036854775807LL - 1}, retain);"},
    {"X : ULINT := 16#FFFF_FFFF_FFFF_FFFF;", "init_var(data__->X, IEC_ULINT{18446744073709551615ULL}, retain);"},
    {"X : DWORD := 2#1010;", "init_var(data__->X, IEC_DWORD{10}, retain);"},
    {"X : REAL := 1.5E3;", "init_var(data__->X, IEC_REAL{1500.0f}, retain);"},
    {"X : LREAL := 2;", "init_var(data__->X, IEC_LREAL{2.0}, retain);"},
    {"X : BOOL := 1;", "init_var(data__->X, IEC_BOOL{1}, retain);"},
    {"X : TIME := T#-2s500ms;", "init_var(data__->X, time_literal(-2, -500000000), retain);"},
    {"X : TIME := T#1m + T#2s;", "init_var(data__->X, time_literal(62, 0), retain);"},
    {"X : STRING := 'a$'b$N';", "init_var(data__->X, string_value(\"\\x61\\x27\\x62\\x0a\", 4), retain);"},
    {"X : DATE := D#1970-01-02;", "init_var(data__->X, time_literal(86400, 0), retain);"},
    {"X : TOD := TOD#01:00:00;", "init_var(data__->X, time_literal(3600, 0), retain);"},
    {"X : INT := K * 2 + 1;", "init_var(data__->X, IEC_INT{7}, retain);"},
    {"X : USINT(3..9);", "init_var(data__->X, IEC_USINT{3}, retain);"},
    {"X : (IDLE := 2, RUN := 10);", "init_var(data__->X, IEC_INT{2}, retain);"},
    {"X : ARRAY[0..3] OF INT := [2(7), 1];",
     "    for (uint32_t i0__ = 0; i0__ < 4u; ++i0__) {\n        init_var(data__->X[i0__], IEC_INT{0}, retain);\n    }\n"
     "    init_var(data__->X[0], IEC_INT{7}, retain);\n    init_var(data__->X[1], IEC_INT{7}, retain);\n"
     "    init_var(data__->X[2], IEC_INT{1}, retain);\n"},
    {"X : (IDLE := 2, RUN := 10) := RUN;", "init_var(data__->X, IEC_INT{10}, retain);"},
    {"X : TON;", "TON_init__(&data__->X, retain);"},
    {"X : TON := (PT := T#2s);", "    TON_init__(&data__->X, retain);\n    init_var(data__->X.PT, time_literal(2, 0), retain);\n"},
};

TEST(InitialValues, InitFunctionsWriteTheConstants) {
    for (const InitCase &c : kInitCases) {
        // The constant K is declared in each of these programs so that the case K * 2 + 1 can use
        // it: 3 * 2 + 1 = 7.
        Compiled compiled = compile_text(std::string("PROGRAM P VAR CONSTANT K : INT := 3; END_VAR VAR ") + c.declaration +
                                         " END_VAR END_PROGRAM");
        ASSERT_TRUE(compiled.result.ok) << c.declaration << ":\n" << compiled.diagnostics;
        EXPECT_NE(compiled.tables().find(c.init), std::string::npos) << c.declaration << "\n" << compiled.tables();
    }
}

// ON is 1 in A and 7 in B. An unqualified name is looked up in the enumeration of the variable
// being initialised, so X gets 7 and Y gets 1; B#ON names the type itself.
TEST(InitialValues, AValueNameTwoEnumerationsShareIsTheInitialisedOnes) {
    Compiled c = compile_text(
        "TYPE A : (OFF, ON); END_TYPE TYPE B : (STOP := 4, ON := 7); END_TYPE\n"
        "PROGRAM P VAR X : B := ON; Y : A := ON; Z : B := B#ON; END_VAR END_PROGRAM");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    std::string t = c.tables();
    EXPECT_NE(t.find("init_var(data__->X, IEC_INT{7}, retain);"), std::string::npos) << t;
    EXPECT_NE(t.find("init_var(data__->Y, IEC_INT{1}, retain);"), std::string::npos) << t;
    EXPECT_NE(t.find("init_var(data__->Z, IEC_INT{7}, retain);"), std::string::npos) << t;
}

// The type's defaults are written first and the variable's own values over them: POINT_init__ sets
// X to 4 and Y to 0, then Y becomes 9. In the opposite order the 9 would be lost.
TEST(InitialValues, StructuresTakeTheirMembersDefaultsThenTheVariablesValues) {
    Compiled c = compile_text(
        "TYPE POINT : STRUCT X : INT := 4; Y : INT; END_STRUCT; END_TYPE\n"
        "PROGRAM P VAR A : POINT := (Y := 9); END_VAR END_PROGRAM");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    std::string t = c.tables();
    EXPECT_NE(t.find("void POINT_init__(POINT &cell, IEC_BOOL retain) {\n    init_var(cell.X, IEC_INT{4}, retain);\n"
                     "    init_var(cell.Y, IEC_INT{0}, retain);\n}"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("    POINT_init__(data__->A, retain);\n    init_var(data__->A.Y, IEC_INT{9}, retain);\n"),
              std::string::npos)
        << t;
    EXPECT_NE(c.header().find("typedef struct POINT {\n    IntCell X;\n    IntCell Y;\n} POINT;"), std::string::npos);
}

// ---- Names as C++ -----------------------------------------------------------------

TEST(Names, OnlyNamesThatCouldCollideAreMangled) {
    const std::pair<const char *, const char *> cases[] = {
        {"RING", "RING"},       {"Bell_0", "Bell_0"},         {"class", "tv5_class"},     {"NULL", "tv4_NULL"},
        {"linux", "tv5_linux"}, {"unix", "tv4_unix"},         {"config", "tv6_config"},   {"debug_buffer", "tv12_debug_buffer"},
        {"dbgvardsc", "tv9_dbgvardsc"}, {"a__b", "tv4_a__b"}, {"_x", "tv2__x"},           {"x_", "tv2_x_"},
        {"tv3_abc", "tv7_tv3_abc"}, {"IEC_INT", "tv7_IEC_INT"}, {"TALVANE_X", "tv9_TALVANE_X"}, {"BoolCell", "tv8_BoolCell"},
        {"retain", "tv6_retain"}, {"tick", "tv4_tick"},       {"Class", "Class"},         {"tv", "tv"},
    };
    for (const auto &[name, cpp] : cases) EXPECT_EQ(cpp_identifier(name), cpp) << name;
}

// Nearly all the names are C++ keywords, macros of common compilers or names the generated code
// uses itself. The parts of a joined name are mangled one by one, hence
// tv12_debug_buffer__tv4_main.
TEST(Names, UserNamesThatAreCppWordsCompileToMangledIdentifiers) {
    Compiled c = compile_text(
        "FUNCTION_BLOCK class VAR_INPUT errno : BOOL; END_VAR END_FUNCTION_BLOCK\n"
        "PROGRAM linux VAR unix : class; int : INT; END_VAR END_PROGRAM\n"
        "CONFIGURATION config RESOURCE debug_buffer TASK dbgvardsc (INTERVAL := T#10ms);\n"
        "PROGRAM main WITH dbgvardsc : linux; END_RESOURCE END_CONFIGURATION");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    EXPECT_NE(c.header().find("typedef struct tv5_class {\n    BoolCell EN;\n    BoolCell ENO;\n    BoolCell tv5_errno;\n"),
              std::string::npos)
        << c.header();
    EXPECT_NE(c.header().find("extern tv5_linux tv12_debug_buffer__tv4_main;"), std::string::npos) << c.header();
    EXPECT_NE(c.header().find("extern uint8_t tv9_dbgvardsc;"), std::string::npos);
    // The host still sees the names as written.
    EXPECT_EQ(rows(c).substr(0, 34), "0,debug_buffer.main.unix.EN,BOOL,1");
}

// Declarations and uses differ in case throughout, keywords included, while the output keeps the
// spelling of the declaration. INIT_ORDER also decides the order of the table, which is why ENO
// comes before EN here.
TEST(Names, EveryLookupIgnoresCase) {
    Compiled c = compile_text(
        "VAR_GLOBAL Limit : INT; END_VAR\n"
        "TYPE Mode : (Idle, Busy); END_TYPE\n"
        "FUNCTION_BLOCK Counter VAR_INPUT Step : int; END_VAR VAR m : MODE := busy; END_VAR\n"
        "  INIT_ORDER eno, EN, M, step; END_FUNCTION_BLOCK\n"
        "PROGRAM Main VAR c : COUNTER; t : ton; END_VAR VAR_EXTERNAL LIMIT : Int; END_VAR END_PROGRAM\n"
        "configuration Plant resource Res task Fast (interval := t#10MS); program I with FAST : MAIN;\n"
        "end_resource end_configuration");
    ASSERT_TRUE(c.result.ok) << c.diagnostics;
    // 43 is the length of the expected text, counting the newline as one character.
    EXPECT_EQ(rows(c).substr(0, 43), "0,Limit,INT,3,2,0,,\n1,Res.I.c.ENO,BOOL,15,1");
    // The labels as declared, not as a use spells them.
    EXPECT_NE(rows(c).find(",Res.I.c.m,INT,3,2,0,,Idle=0;Busy=1\n"), std::string::npos) << rows(c);
    EXPECT_NE(c.tables().find("init_var(data__->m, IEC_INT{1}, retain);"), std::string::npos);
}

struct RefusedCase {
    const char *source;
    const char *message;  // part of the first error
};

// The limits on size are crossed in different ways. 5000 * 5000 is 25000000 elements. 4097 rows of
// 4096 are 16781312, just over 16777216, and only when the nested type is counted. Ten blocks of a
// million INTs pass the limit on entries, though one block alone does not. 20000 strings of 65535
// characters come to more than 1.3 billion bytes. Intervals of 7 ms and 4294967295 ms share only a
// tick of 1 ms, and their least common multiple doesn't fit 32 bits.
TEST(Refused, WhatTheCppStageCouldNotHoldIsAnErrorHere) {
    const RefusedCase cases[] = {
        {"PROGRAM P VAR A : ARRAY[1..5000, 1..5000] OF INT; END_VAR END_PROGRAM", "more than 16777216 elements"},
        {"TYPE ROW : ARRAY[1..4096] OF INT; END_TYPE PROGRAM P VAR A : ARRAY[1..4097] OF ROW; END_VAR END_PROGRAM",
         "more than 16777216 elements"},
        {"FUNCTION_BLOCK B VAR A : ARRAY[1..1000000] OF INT; END_VAR END_FUNCTION_BLOCK\n"
         "PROGRAM P VAR X : ARRAY[1..10] OF B; END_VAR END_PROGRAM",
         "more than 1048576 entries"},
        {"PROGRAM P VAR S : ARRAY[1..20000] OF STRING[65535]; END_VAR END_PROGRAM", "more than 1 GiB"},
        {"PROGRAM P VAR S : STRING[0]; END_VAR END_PROGRAM", "a string length must be 1..65535"},
        {"PROGRAM P VAR X : INT := 10 * 1000000000000 * 1000000000000; END_VAR END_PROGRAM", "overflows 64 bits"},
        {"PROGRAM P VAR X : INT; END_VAR END_PROGRAM PROGRAM Q END_PROGRAM", "more than one PROGRAM"},
        {"FUNCTION_BLOCK B END_FUNCTION_BLOCK", "nothing to run"},
        {"PROGRAM P VAR RES0 : INT; END_VAR END_PROGRAM FUNCTION_BLOCK RES0 END_FUNCTION_BLOCK", "has the name of"},
        {"FUNCTION_BLOCK TON END_FUNCTION_BLOCK PROGRAM P END_PROGRAM", "'TON' is declared twice"},
        {"PROGRAM P VAR_IN_OUT X : INT; END_VAR END_PROGRAM", "a PROGRAM's VAR_IN_OUT 'X' is not supported"},
        {"TYPE S : STRUCT TON : INT; END_STRUCT; END_TYPE PROGRAM P VAR X : S; END_VAR END_PROGRAM",
         "member 'TON' of S has the name of FUNCTION_BLOCK TON"},
        {"PROGRAM P VAR_EXTERNAL G : INT; END_VAR END_PROGRAM CONFIGURATION C VAR_GLOBAL G : DINT; END_VAR\n"
         "RESOURCE R TASK T (INTERVAL := T#1s); PROGRAM I WITH T : P; END_RESOURCE END_CONFIGURATION",
         "VAR_EXTERNAL 'G' is declared INT, but the global is DINT"},
        {"PROGRAM P VAR X : INT; END_VAR END_PROGRAM CONFIGURATION C RESOURCE R TASK T (INTERVAL := T#7ms);\n"
         "TASK U (INTERVAL := T#4294967295ms); PROGRAM I WITH T : P; END_RESOURCE END_CONFIGURATION",
         "no common rhythm"},
    };
    // Each chain is written so that the first declaration needs all the
    // others: the walks go as deep as the chain.
    std::string chain_of_types = "TYPE T300 : INT; END_TYPE\n", chain_of_blocks = "FUNCTION_BLOCK B150 END_FUNCTION_BLOCK\n",
                chain_of_constants = "VAR_GLOBAL CONSTANT";
    // Builds T0 : T1 up to T299 : T300, and the constants in the same way: 300 links against a
    // limit of 200. T300 and C300 end the chains with a real type and a real value, so the length
    // is the only thing to refuse.
    for (int i = 0; i < 300; ++i) {
        chain_of_types += "TYPE T" + std::to_string(i) + " : T" + std::to_string(i + 1) + "; END_TYPE\n";
        chain_of_constants += " C" + std::to_string(i) + " : INT := C" + std::to_string(i + 1) + ";";
    }
    // B0 contains B1 and so on down to B150, which is deeper than the limit of 100.
    for (int i = 0; i < 150; ++i) {
        chain_of_blocks += "FUNCTION_BLOCK B" + std::to_string(i) + " VAR X : B" + std::to_string(i + 1) + "; END_VAR END_FUNCTION_BLOCK\n";
    }
    chain_of_types += "PROGRAM P VAR X : T0; END_VAR END_PROGRAM";
    chain_of_blocks += "PROGRAM P VAR X : B0; END_VAR END_PROGRAM";
    // C0 is used as an array bound, so its value has to be known at compile time and the whole
    // chain must be followed.
    chain_of_constants += " C300 : INT := 1; END_VAR PROGRAM P VAR X : ARRAY[0..C0] OF INT; END_VAR END_PROGRAM";
    // The entries hold pointers into the three strings, which must not be changed or destroyed
    // while this array is in use.
    const RefusedCase deep[] = {
        {chain_of_types.c_str(), "more than 200 others in a chain"},
        {chain_of_constants.c_str(), "more than 200 others in a chain"},
        {chain_of_blocks.c_str(), "blocks nested more than 100 deep"},
    };
    // Kept apart from the other cases because these sources run to hundreds of declarations: a
    // failure prints only the first 500 characters of the diagnostics and not the source.
    for (const RefusedCase &c : deep) {
        Compiled compiled = compile_text(c.source);
        EXPECT_FALSE(compiled.result.ok);
        EXPECT_NE(compiled.diagnostics.find(c.message), std::string::npos) << compiled.diagnostics.substr(0, 500);
    }
    for (const RefusedCase &c : cases) {
        Compiled compiled = compile_text(c.source);
        EXPECT_FALSE(compiled.result.ok) << c.source;
        // An error leaves no generated files at all, not even those of the parts that were
        // correct.
        EXPECT_TRUE(compiled.result.files.empty()) << c.source;
        EXPECT_NE(compiled.diagnostics.find(c.message), std::string::npos) << c.source << "\n" << compiled.diagnostics;
    }
}

// ---- Writing ------------------------------------------------------------------------

TEST(Writing, OnlyChangedFilesAreRewrittenAndNothingOnError) {
    fs::path dir = fs::temp_directory_path() / ("talvane_stc_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Files left by an earlier run would count as unchanged and make the first compile report
    // fewer than five written. A directory that doesn't exist is no error here.
    fs::remove_all(dir);
    CompileOptions options;
    options.libraries.push_back(kLibrary);
    options.sources.push_back("app.st");
    // Setting out_dir is what makes compile() write to disk. The same options object is used for
    // all four runs, and only the source text changes between them.
    options.out_dir = dir.string();
    options.texts.push_back({"app.st", "PROGRAM P VAR X : INT; END_VAR END_PROGRAM"});
    std::ostringstream d1, d2, d3, d4;
    CompileResult first = compile(options, d1);
    ASSERT_TRUE(first.ok) << d1.str();
    EXPECT_EQ(first.written.size(), 5u);  // header, tables, bodies, names, sources
    EXPECT_EQ(read(dir / "P.sources"), "P_tables.cpp\nP_bodies.cpp\n");
    // The same input must give the same bytes, so nothing is written again and a build that goes
    // by file times has nothing to redo.
    CompileResult again = compile(options, d2);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.written.empty());
    // Only the initial value changes. It appears in the init function in the tables file and
    // nowhere else, so the header, bodies, names and sources files stay as they are.
    options.texts[0].second = "PROGRAM P VAR X : INT := 2; END_VAR END_PROGRAM";
    CompileResult changed = compile(options, d3);
    ASSERT_TRUE(changed.ok);
    ASSERT_EQ(changed.written.size(), 1u);
    // Only the last part of the path is compared, since the entry may carry the output directory
    // too.
    EXPECT_EQ(fs::path(changed.written[0]).filename(), "P_tables.cpp");
    // Taken before the failing run, so the check at the end shows that the last good output
    // survives an error. INTT in the next text is an unknown type.
    std::string before = read(dir / "P_tables.cpp");
    options.texts[0].second = "PROGRAM P VAR X : INTT := 3; END_VAR END_PROGRAM";
    CompileResult failed = compile(options, d4);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.written.empty());
    EXPECT_EQ(read(dir / "P_tables.cpp"), before);
    fs::remove_all(dir);
}

}  // namespace
