// The parser: each construct of the language as a snippet and its printed
// tree; recovery (several errors per run); the nesting limit; the
// project's own ST files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "syntax/ast_printer.h"
#include "syntax/front_end.h"

namespace talvane::compiler::test {
namespace {

// Checks the parser by comparing text: a snippet is parsed, and either the printed tree or the
// diagnostics are held against an expected string. Three helpers feed the tables, each for a
// larger piece of source: expression builds on statements, which wraps its text in a program,
// while unit takes complete declarations. Since they return the messages when there are errors, a
// snippet that unexpectedly fails shows its diagnostics in the mismatch. Tests on positions,
// recovery and limits call parse directly and look into the tree, where a node may only be reached
// once its container is known to hold it.
struct Case {
    const char *source;
    const char *tree;
};

// The statements of a body, printed, or the messages when there were errors.
std::string statements(const std::string &body) {
    const auto p = parse("PROGRAM P\n" + body + "\nEND_PROGRAM\n");
    // Warnings alone do not count as errors here; the tree is still printed and the warning text
    // is dropped.
    if (p->diagnostics.has_errors()) return p->messages.str();
    std::string out;
    // Statements are joined by one blank. A program without statements gives an empty string.
    for (const auto &s : p->unit->pous.at(0)->body) out += (out.empty() ? "" : " ") + print_stmt(*s);
    return out;
}

// Gets at an expression by making it the value of an assignment and cutting the assignment away
// from the printed result.
std::string expression(const std::string &e) {
    const std::string s = statements("x := " + e + ";");
    const std::string prefix = "(:= x ";
    // rfind with position 0 tests whether s starts with the prefix. The cut removes those 6
    // characters and the closing parenthesis: (:= x int:1) has 12 characters, and 12 - 6 - 1
    // leaves the 5 of int:1. Anything else, such as error messages, is returned whole.
    return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size(), s.size() - prefix.size() - 1) : s;
}

// Takes whole declarations without a wrapper, so columns in its messages count from the start of
// the given text. The printed form ends each declaration with a line break, which the expected
// strings must include.
std::string unit(const std::string &text) {
    const auto p = parse(text);
    return p->diagnostics.has_errors() ? p->messages.str() : print_unit(*p->unit);
}

// From loosest to tightest the rows show OR, XOR, AND, equality, ordering, sum, product, sign and
// power. Two results are easy to get wrong when changing the parser: -a ** 2 negates the power,
// and a ** b ** c groups from the left. A sign is also accepted directly after **, as in 2 ** -1.
TEST(Parser, OperatorPrecedenceAndAssociativity) {
    const Case cases[] = {
        {"a OR b XOR c AND d", "(OR a (XOR b (AND c d)))"},
        {"a & b = c", "(AND a (= b c))"},
        {"a = b < c", "(= a (< b c))"},
        {"a <> b + c * d", "(<> a (+ b (* c d)))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a / b MOD c", "(MOD (/ a b) c)"},
        {"-a ** 2", "(- (** a int:2))"},
        {"a ** b ** c", "(** (** a b) c)"},
        {"2 ** -1", "(** int:2 (- int:1))"},
        {"NOT a AND b", "(AND (NOT a) b)"},
        {"NOT NOT a", "(NOT (NOT a))"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"a >= b OR a <= c", "(OR (>= a b) (<= a c))"},
    };
    // A failure names the expression, because the rows are checked from one line.
    for (const Case &c : cases) EXPECT_EQ(expression(c.source), c.tree) << c.source;
}

// AND, MOD and XOR are calls where an operand is expected and a parenthesis follows, but operators
// between operands; the row with MOD, OR and XOR needs both readings. A number after a dot selects
// a bit, with x.3 and x.%X7 giving the same kind of node. Here INT#-5 is one literal, although the
// lexer delivers three tokens for it.
TEST(Parser, SelectorsLiteralsAndCalls) {
    const Case cases[] = {
        {"a[i, j].b^.c", "(. (^ (. ([] a i j) b)) c)"},
        {"x.3", "(.bit x 3)"},
        {"x.%X7", "(.bit x 7)"},
        {"p^[2]", "([] (^ p) int:2)"},
        {"inst.Q", "(. inst Q)"},
        {"t.ON", "(. t ON)"},
        {"INT#-5", "int:INT#-5"},
        {"DWORD#16#FF", "int:DWORD#255"},
        {"REAL#1.5", "real:REAL#1.5"},
        {"BOOL#1", "int:BOOL#1"},
        {"BOOL#TRUE", "bool:BOOL#TRUE"},
        {"COLOR#RED", "enum:COLOR#RED"},
        {"STRING#'a'", "str:STRING#\"a\""},
        {"T#1h2m3s4ms", "time:3723004000000ns"},
        {"AND(a, b, c)", "(call AND a b c)"},
        {"MOD(a, 3) OR XOR(a, b)", "(OR (call MOD a int:3) (call XOR a b))"},
        {"TRUE", "bool:TRUE"},
        {"NULL", "NULL"},
        {"'a$Nb'", "str:\"a\\x0Ab\""},
        {"%IX0.1", "%IX0.1"},
        {"f(1, 2)", "(call f int:1 int:2)"},
        {"f()", "(call f)"},
        {"REF(x)", "(call REF x)"},
        {"LIMIT(MN := 0, IN := v, MX := 10)", "(call LIMIT (MN := int:0) (IN := v) (MX := int:10))"},
        {"a.b.f(x)", "(call (. (. a b) f) x)"},
        {"TIME()", "(call TIME)"},
    };
    for (const Case &c : cases) EXPECT_EQ(expression(c.source), c.tree) << c.source;
}

// The semicolon after END_IF, END_FOR and the like is optional, and a lone semicolon is a
// statement of its own, printed as (;). An output may be left without a target, as in ET =>. In a
// CASE body both a label and a statement can begin with a dotted name, so E_STATE.RUN is known as
// a label only by the colon behind it.
TEST(Parser, Statements) {
    const Case cases[] = {
        {";", "(;)"},
        {"x := 1; ;", "(:= x int:1) (;)"},
        {"fb(IN := a, PT := T#1s, Q => b, ET =>);", "(call fb (IN := a) (PT := time:1000000000ns) (Q => b) (ET =>))"},
        {"fb(NOT Q => b);", "(call fb (NOT Q => b))"},
        {"x.3 := TRUE;", "(:= (.bit x 3) bool:TRUE)"},
        {"p^ := 65;", "(:= (^ p) int:65)"},
        {"IF a THEN x := 1; ELSIF b THEN x := 2; ELSE x := 3; END_IF;",
         "(if (a (:= x int:1)) (elsif b (:= x int:2)) (else (:= x int:3)))"},
        {"IF a THEN END_IF", "(if (a))"},
        {"CASE n OF 1: x := 1; 2, 3: x := 2; 4..6, 8: x := 3; -1: ; ELSE x := 0; END_CASE;",
         "(case n (int:1: (:= x int:1)) (int:2,int:3: (:= x int:2)) (int:4..int:6,int:8: (:= x int:3)) ((- int:1): (;)) (else (:= x int:0)))"},
        {"CASE c OF RED: x := 1; COLOR#GREEN, BLUE: x := 2; END_CASE",
         "(case c (RED: (:= x int:1)) (enum:COLOR#GREEN,BLUE: (:= x int:2)))"},
        {"CASE s OF E_STATE.IDLE: s.x := 1; E_STATE.RUN: s.f(); END_CASE",
         "(case s ((. E_STATE IDLE): (:= (. s x) int:1)) ((. E_STATE RUN): (call (. s f))))"},
        {"FOR i := 10 TO 1 BY -1 DO s := s + i; END_FOR;", "(for i int:10 int:1 BY (- int:1) (:= s (+ s i)))"},
        {"FOR i := 0 TO n DO EXIT; END_FOR", "(for i int:0 n (EXIT))"},
        {"WHILE x < 10 DO x := x + 1; CONTINUE; END_WHILE;", "(while (< x int:10) (:= x (+ x int:1)) (CONTINUE))"},
        {"REPEAT x := x - 1; UNTIL x = 0 END_REPEAT;", "(repeat (:= x (- x int:1)) UNTIL (= x int:0))"},
        {"RETURN;", "(RETURN)"},
        {"%QX0.0 := TRUE;", "(:= %QX0.0 bool:TRUE)"},
    };
    // A row that fails to parse puts its diagnostics into this comparison, next to the source of
    // the row.
    for (const Case &c : cases) EXPECT_EQ(statements(c.source), c.tree) << c.source;
}

// A program or function block without statements prints the word native, whereas a single
// semicolon is enough of a body to print (;) instead. One TYPE block gives a separate line for
// each type it declares. Different spellings lead to one form: STRING(10) prints like STRING[10],
// and array values without brackets print with them. In 2(30) the number in front is a repeat
// count, and 2() repeats without giving a value.
TEST(Parser, PousSectionsAndTypes) {
    const Case cases[] = {
        {"FUNCTION F : INT VAR_INPUT a : INT := 2; END_VAR F := a; END_FUNCTION",
         "(FUNCTION F : INT (VAR_INPUT (a : INT := int:2)) (:= F a))\n"},
        {"FUNCTION_BLOCK B VAR_INPUT CONSTANT c : BOOL R_EDGE; END_VAR VAR_OUTPUT q : BOOL; END_VAR END_FUNCTION_BLOCK",
         "(FUNCTION_BLOCK B (VAR_INPUT CONSTANT (c : BOOL R_EDGE)) (VAR_OUTPUT (q : BOOL)) native)\n"},
        {"PROGRAM P VAR RETAIN a, b : DINT; END_VAR VAR NON_RETAIN x AT %IX0.0 : BOOL; END_VAR ; END_PROGRAM",
         "(PROGRAM P (VAR RETAIN (a,b : DINT)) (VAR NON_RETAIN (x AT %IX0.0 : BOOL)) (;))\n"},
        {"PROGRAM P VAR_IN_OUT io : ARRAY[*] OF INT; END_VAR VAR_TEMP t : REF_TO INT; END_VAR "
         "VAR_EXTERNAL g : INT; END_VAR END_PROGRAM",
         "(PROGRAM P (VAR_IN_OUT (io : ARRAY[*] OF INT)) (VAR_TEMP (t : REF_TO INT)) (VAR_EXTERNAL (g : INT)) native)\n"},
        {"FUNCTION_BLOCK B VAR a : INT; END_VAR INIT_ORDER EN, ENO, a; END_FUNCTION_BLOCK",
         "(FUNCTION_BLOCK B (VAR (a : INT)) (INIT_ORDER EN ENO a) native)\n"},
        {"PROGRAM P VAR a : ARRAY[1..3, -2..2] OF STRING[20] := [1, 2, 3(7), 2()]; END_VAR END_PROGRAM",
         "(PROGRAM P (VAR (a : ARRAY[int:1..int:3, (- int:2)..int:2] OF STRING[int:20] := [int:1, int:2, int:3(int:7), int:2()])) native)\n"},
        // The vendor's array values without brackets.
        {"PROGRAM P VAR a : ARRAY[1..12] OF INT := 31, 28, 2(30); b : ARRAY[0..9] OF BYTE := 10(0); END_VAR END_PROGRAM",
         "(PROGRAM P (VAR (a : ARRAY[int:1..int:12] OF INT := [int:31, int:28, int:2(int:30)]) "
         "(b : ARRAY[int:0..int:9] OF BYTE := [int:10(int:0)])) native)\n"},
        {"PROGRAM P VAR s : PT := (X := 1, Y := (A := [1, 2])); w : WSTRING; v : STRING(10); END_VAR END_PROGRAM",
         "(PROGRAM P (VAR (s : PT := (X := int:1, Y := (A := [int:1, int:2]))) (w : WSTRING) (v : STRING[int:10])) native)\n"},
        {"TYPE COLOR : (RED, GREEN := 5, BLUE) := GREEN; SPEED : REAL := 1.0; PCT : INT(0..100); "
         "E2 : INT (A := 1, B := 2); E3 : (C, D) UDINT; P : POINTER TO BYTE; END_TYPE",
         "(TYPE COLOR : (RED, GREEN := int:5, BLUE) := GREEN)\n(TYPE SPEED : REAL := real:1)\n"
         "(TYPE PCT : INT(int:0..int:100))\n(TYPE E2 : INT (A := int:1, B := int:2))\n(TYPE E3 : UDINT (C, D))\n"
         "(TYPE P : POINTER TO BYTE)\n"},
        {"TYPE PT : STRUCT X : INT := 1; Y : ARRAY[0..LEN] OF PT2; END_STRUCT END_TYPE",
         "(TYPE PT : STRUCT (X : INT := int:1) (Y : ARRAY[int:0..LEN] OF PT2) END_STRUCT)\n"},
        // A comment opener in a string hides nothing after it.
        {"PROGRAM P VAR S1 : STRING := '(*'; X : INT := 7; S2 : STRING := '*)'; END_VAR END_PROGRAM",
         "(PROGRAM P (VAR (S1 : STRING := str:\"(*\") (X : INT := int:7) (S2 : STRING := str:\"*)\")) native)\n"},
        // Words with a meaning in one place only are names elsewhere.
        {"FUNCTION_BLOCK B VAR_INPUT ON, TASK, WITH, RESOURCE : BOOL R_EDGE; R_EDGE : INT; END_VAR "
         "TASK := ON AND WITH; END_FUNCTION_BLOCK",
         "(FUNCTION_BLOCK B (VAR_INPUT (ON,TASK,WITH,RESOURCE : BOOL R_EDGE) (R_EDGE : INT)) (:= TASK (AND ON WITH)))\n"},
        {"PROGRAM P VAR PERSISTENT PERSISTENT : INT; END_VAR END_PROGRAM", "(PROGRAM P (VAR PERSISTENT (PERSISTENT : INT)) native)\n"},
        {"VAR_GLOBAL CONSTANT STRING_LENGTH : INT := 250; END_VAR VAR_GLOBAL RETAIN g : BOOL; END_VAR",
         "(VAR_GLOBAL CONSTANT (STRING_LENGTH : INT := int:250))\n(VAR_GLOBAL RETAIN (g : BOOL))\n"},
    };
    // The source is part of the failure text because these trees are long and several rows
    // resemble each other.
    for (const Case &c : cases) EXPECT_EQ(unit(c.source), c.tree) << c.source;
}

// Tasks and programs written directly in a configuration are gathered in a resource that prints as
// <implicit>, so both spellings yield the same shape of tree. Intervals appear in nanoseconds:
// T#10ms becomes 10000000.
TEST(Parser, Configurations) {
    const Case cases[] = {
        {"CONFIGURATION config VAR_GLOBAL g : INT; END_VAR RESOURCE RES0 ON PLC "
         "TASK FAST (INTERVAL := T#10ms, PRIORITY := 1); TASK SLOW (INTERVAL := T#100ms, PRIORITY := 2, SINGLE := g); "
         "PROGRAM INSTANCE0 WITH FAST : PROGRAM0; PROGRAM RETAIN I1 WITH SLOW : P1 (IN := g, OUT => g); PROGRAM I2 : P2; "
         "END_RESOURCE END_CONFIGURATION",
         "(CONFIGURATION config (VAR_GLOBAL (g : INT)) (RESOURCE RES0 ON PLC (TASK FAST INTERVAL=time:10000000ns PRIORITY=int:1) "
         "(TASK SLOW INTERVAL=time:100000000ns PRIORITY=int:2 SINGLE=g) (PROGRAM INSTANCE0 WITH FAST : PROGRAM0) "
         "(PROGRAM RETAIN I1 WITH SLOW : P1 (IN := g) (OUT => g)) (PROGRAM I2 : P2)))\n"},
        {"CONFIGURATION c TASK T (INTERVAL := T#20ms); PROGRAM I WITH T : P; END_CONFIGURATION",
         "(CONFIGURATION c (RESOURCE <implicit> (TASK T INTERVAL=time:20000000ns) (PROGRAM I WITH T : P)))\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(unit(c.source), c.tree) << c.source;
}

TEST(Parser, NamesCompareInUpperCase) {
    const auto p = parse("function_block Counter var_input cu : bool; end_var end_function_block");
    // Ends the test before the tree is indexed and shows the messages if the lower-case keywords
    // were refused.
    ASSERT_FALSE(p->diagnostics.has_errors()) << p->messages.str();
    const ast::Pou &pou = *p->unit->pous.at(0);
    EXPECT_EQ(pou.name.name, "Counter");
    // The name keeps the spelling of the source for display, while the key is its upper-case form,
    // so Counter and COUNTER share one key.
    EXPECT_EQ(pou.name.key, "COUNTER");
    EXPECT_EQ(pou.sections.at(0).decls.at(0).names.at(0).key, "CU");
}

TEST(Parser, PositionsPointAtTheirTokens) {
    const auto p = parse("PROGRAM P\n  x := a +\n    b;\nEND_PROGRAM");
    ASSERT_FALSE(p->diagnostics.has_errors());
    // The snippet holds one statement, an assignment, so the node can be viewed as that type; its
    // value is then the sum.
    const auto &assign = p->unit->pous.at(0)->body.at(0)->as<ast::AssignStmt>();
    const auto &sum = assign.value->as<ast::Binary>();
    // Turns a position into line:column text, so that a mismatch is readable without counting byte
    // offsets.
    auto at = [&](Pos pos) {
        const LineCol lc = p->sources.line_col(pos);
        return std::to_string(lc.line) + ":" + std::to_string(lc.col);
    };
    // An assignment is located at its first token, the target x, unlike the binary node below,
    // which is located at its operator.
    EXPECT_EQ(at(assign.pos), "2:3");
    EXPECT_EQ(at(sum.pos), "2:10");  // the operator
    EXPECT_EQ(at(sum.left->pos), "2:8");
    EXPECT_EQ(at(sum.right->pos), "3:5");
    // The end position is that of the END_PROGRAM keyword, not the place behind it.
    EXPECT_EQ(at(p->unit->pous.at(0)->end_pos), "4:1");
}

// One run reports the errors of several statements and several POUs.
TEST(Parser, RecoversAtTheNextStatementAndTheNextPou) {
    // Each broken line tests another way back: a missing value, an error inside an IF, a wrong
    // operator, a missing type, and a missing semicolon at the end of a body. Program C has no
    // error and must come through untouched.
    const auto p = parse(
        "PROGRAM A\n"
        "  x := ;\n"
        "  y := 1;\n"
        "  IF c THEN z := ) ; END_IF;\n"
        "  w = 2;\n"
        "END_PROGRAM\n"
        "FUNCTION_BLOCK B\n"
        "  VAR q : ; r : INT; END_VAR\n"
        "  r := 1\n"
        "END_FUNCTION_BLOCK\n"
        "PROGRAM C\n"
        "  ok := 1;\n"
        "END_PROGRAM\n");
    // Keeps only the header line of each error, so the quoted source lines and carets do not take
    // part in the comparison.
    std::vector<std::string> firsts;
    std::istringstream lines(p->messages.str());
    for (std::string line; std::getline(lines, line);)
        if (line.find(": error: ") != std::string::npos) firsts.push_back(line);
    const std::vector<std::string> expected = {
        "test.st:2:8: error: expected an expression, found ';'",
        "test.st:4:18: error: expected an expression, found ')'",
        "test.st:5:5: error: expected ':=' or a call, found '='",
        "test.st:8:11: error: expected a type, found ';'",
        "test.st:9:9: error: expected ';' after the assignment, found 'END_FUNCTION_BLOCK'",
    };
    EXPECT_EQ(firsts, expected) << p->messages.str();
    // What parsed is kept: C is whole, A keeps its good statements.
    ASSERT_EQ(p->unit->pous.size(), 3u);
    // Index 2 is valid only because the count of 3 was asserted just before.
    EXPECT_EQ(p->unit->pous[2]->body.size(), 1u);
    EXPECT_EQ(p->unit->pous[0]->body.size(), 2u);  // y := 1, and the IF
}

// A POU whose END_ is missing ends where the next one begins; both are kept.
TEST(Parser, AMissingEndBeforeTheNextPouKeepsBoth) {
    // Program A has no END_PROGRAM, so FUNCTION_BLOCK at 3:1 must both raise the error and start
    // the next declaration; consuming it while reporting would lose B.
    const auto p = parse("PROGRAM A\n  x := 1;\nFUNCTION_BLOCK B\n  ;\nEND_FUNCTION_BLOCK\n");
    EXPECT_EQ(p->messages.str().substr(0, p->messages.str().find('\n')),
              "test.st:3:1: error: expected 'END_PROGRAM' at the end of A, found 'FUNCTION_BLOCK'");
    // Both must be present before they are indexed below.
    ASSERT_EQ(p->unit->pous.size(), 2u);
    EXPECT_EQ(p->unit->pous[0]->body.size(), 1u);
    EXPECT_EQ(p->unit->pous[1]->name.name, "B");
}

// In this table the tree column holds an expected error line, including its line break. The
// columns show where each check points: the first argument that breaks the mix, the property name,
// or the bit number itself. Bits run from 0 to 63, so y.64 is the first one refused.
TEST(Parser, RefusesMixedArgumentsAndBadTaskProperties) {
    const Case cases[] = {
        {"PROGRAM P f(1, b := 2); END_PROGRAM",
         "test.st:1:16: error: formal (name := value) and non-formal arguments cannot be mixed in one call\n"},
        {"CONFIGURATION c RESOURCE R TASK T (INTERVAL := T#1s, SPEED := 2); END_RESOURCE END_CONFIGURATION",
         "test.st:1:54: error: unknown task property 'SPEED': expected INTERVAL, PRIORITY or SINGLE\n"},
        {"PROGRAM P VAR a, b AT %IX0.0 : BOOL; END_VAR END_PROGRAM",
         "test.st:1:18: error: a located declaration (AT %...) declares one variable only\n"},
        {"PROGRAM P VAR BY : BOOL; END_VAR END_PROGRAM", "test.st:1:15: error: 'BY' is a reserved word and cannot name a variable\n"},
        {"PROGRAM P x := y.64; END_PROGRAM", "test.st:1:18: error: bit number 64 out of range: bits are numbered 0 to 63\n"},
        {"PROGRAM P x := y.%W1; END_PROGRAM", "test.st:1:18: error: partial access %W1 is not supported: only bits (.%X0 to .%X63)\n"},
        {"PROGRAM P x := %X1; END_PROGRAM", "test.st:1:16: error: a partial access such as %X1 follows a variable and '.'\n"},
        {"PROGRAM P", "test.st:1:10: error: expected 'END_PROGRAM' at the end of P, found end of file\n"},
        {"PROGRAM P CASE x OFF 1: ; END_CASE END_PROGRAM",
         "test.st:1:18: error: expected OF after the CASE selector, found identifier 'OFF'; did you mean 'OF'?\n"},
        {"x := 1;", "test.st:1:1: error: expected PROGRAM, FUNCTION_BLOCK, FUNCTION, TYPE, VAR_GLOBAL or CONFIGURATION, found identifier 'x'\n"},
    };
    for (const Case &c : cases) {
        const std::string messages = unit(c.source);
        // The +1 keeps the line break that the expected text contains, and whatever follows the
        // first line is ignored. If a snippet were accepted, unit would return its tree and the
        // comparison would fail.
        EXPECT_EQ(messages.substr(0, messages.find('\n') + 1), c.tree) << c.source;
    }
}

// Deep nesting gives one clear error, not a crash of the stack.
TEST(Parser, RefusesNestingBeyondTheLimit) {
    // Three separate ways to nest: grouped expressions, statements within statements, and a chain
    // of prefix operators. Each goes to 1200 levels, well beyond the limit of 100, so a path that
    // forgot to count its depth would show up here. The second string of each pair only labels
    // failures.
    const std::vector<std::pair<std::string, std::string>> deep = {
        {"x := " + std::string(1200, '(') + "1" + std::string(1200, ')') + ";", "parentheses"},
        {[] {
             std::string s;
             // Openers and closers are equal in number, which leaves the depth as the only thing
             // wrong with the text.
             for (int i = 0; i < 1200; ++i) s += "IF a THEN ";
             for (int i = 0; i < 1200; ++i) s += "END_IF; ";
             return s;
         }(),
         "IF"},
        {[] {
             std::string s = "x := ";
             for (int i = 0; i < 1200; ++i) s += "NOT ";
             return s + "a;";
         }(),
         "NOT"},
    };
    for (const auto &[body, what] : deep) {
        // Program Q stands on its own line after the deep one, so it is found only if recovery
        // gets out of all the open levels.
        const auto p = parse("PROGRAM P\n" + body + "\nEND_PROGRAM\nPROGRAM Q ; END_PROGRAM\n");
        // Exactly one error is required: the 1200 closers left over must not be reported one by
        // one. The printed messages are cut to 400 characters because a source line here can run
        // to thousands.
        EXPECT_EQ(p->diagnostics.error_count(), 1u) << what << "\n" << p->messages.str().substr(0, 400);
        EXPECT_NE(p->messages.str().find("nesting too deep: more than 100 levels"), std::string::npos) << what;
        // The next POU is still read.
        ASSERT_FALSE(p->unit->pous.empty()) << what;
        // Looks at the last entry, so the check does not depend on whether the refused program P
        // was kept.
        EXPECT_EQ(p->unit->pous.back()->name.name, "Q") << what;
    }
    // 100 levels are fine.
    EXPECT_EQ(expression(std::string(90, '(') + "1" + std::string(90, ')')), "int:1");
}

TEST(Parser, ErrorLimitStopsAFileOfGarbage) {
    std::string garbage = "PROGRAM P\n";
    // Each line is one error of its own, and 500 of them are far more than the 20 that are counted
    // before the parser gives up.
    for (int i = 0; i < 500; ++i) garbage += "x := ;\n";
    const auto p = parse(garbage + "END_PROGRAM\n");
    // The count stays at 20: the closing notice about too many errors is not counted as an error
    // itself.
    EXPECT_EQ(p->diagnostics.error_count(), 20u);
    EXPECT_NE(p->messages.str().find("too many errors emitted, stopping now"), std::string::npos);
}

// Reads the bytes unchanged, without translating line ends. A file that cannot be opened gives an
// empty string, not an exception, so callers must check for that.
std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every ST file that the project builds today parses without a diagnostic.
TEST(Parser, ReadsTheProjectsOwnFiles) {
    // Paths are relative to the source directory, which the build supplies through
    // TALVANE_SOURCE_DIR; a file that is moved or renamed has to be changed here too.
    for (const char *file : {"application/bell/bell.st", "application/blocks/blocks.st", "tests/retain_marks/marks.st",
                             "examples/own_program/tank.st", "tests/python_app/app/pyapp.st"}) {
        const std::string text = read(std::string(TALVANE_SOURCE_DIR) + "/" + file);
        // Without this check a missing file would reach the parser as empty text, and the failure
        // would not point to the path.
        ASSERT_FALSE(text.empty()) << file;
        // Passing the path as the name makes a diagnostic show the file it belongs to instead of
        // test.st.
        const auto p = parse(text, file);
        EXPECT_EQ(p->messages.str(), "") << file;
        EXPECT_FALSE(p->unit->pous.empty()) << file;
    }
    const auto bell = parse(read(std::string(TALVANE_SOURCE_DIR) + "/application/bell/bell.st"));
    const std::string printed = print_unit(*bell->unit);
    // The searched text has no closing parenthesis, so further names may follow RING in the list.
    // The order of the names is what counts.
    EXPECT_NE(printed.find("(INIT_ORDER EN ENO OFF_TMR1 ON_TMR1 OFF_TMR2 ON_TMR2 RING"), std::string::npos) << printed;
    // The whole configuration is matched, with the task interval of 20 ms written as 20000000 ns.
    EXPECT_NE(printed.find("(CONFIGURATION config (RESOURCE RES0 (TASK TASK0 INTERVAL=time:20000000ns) "
                           "(PROGRAM INSTANCE0 WITH TASK0 : PROGRAM0)))"),
              std::string::npos)
        << printed;
}

TEST(DidYouMean, SuggestsTheClosestNameInAnyCase) {
    const std::vector<std::string> names = {"COUNTER", "COUNT", "BELL_OUT", "RING_REQUEST"};
    // Countr is one edit away from both COUNTER and COUNT; the expected answer is COUNTER, which
    // comes first in the list.
    EXPECT_EQ(did_you_mean("Countr", names), "COUNTER");
    EXPECT_EQ(did_you_mean("count", names), "");  // the same name is no suggestion
    EXPECT_EQ(did_you_mean("BEL_OUT", names), "BELL_OUT");
    // Nothing in the list is close to XYZ, and the empty string then means there is no suggestion
    // to print.
    EXPECT_EQ(did_you_mean("XYZ", names), "");
    // Letter case costs nothing: k to s, e to i and an added g make 3 edits.
    EXPECT_EQ(edit_distance("kitten", "SITTING"), 3u);
}

}  // namespace
}  // namespace talvane::compiler::test
