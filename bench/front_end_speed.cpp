// front_end_speed [LINES]: the compiler's front end (lexer and parser) on a
// generated program of LINES lines (default 30 000) of declarations and
// bodies in the proportions of real libraries; prints lines per second
// (best of five runs) and the tree's size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "compiler/parser.h"

namespace {

// One function block of about 50 lines; `n` makes its names unique.
std::string block(int n) {
    std::ostringstream s;
    // The text has to parse without a single error, because main gives up on the first run that
    // reports one. Every line ends in \n, which main counts; one block comes to 47 lines, the
    // blank one at its end included.
    s << "(* Block " << n << ": a counter with limits, a filter and a state machine. *)\n"
      << "FUNCTION_BLOCK FB_" << n << "\n"
      << "  VAR_INPUT\n    ENABLE : BOOL;\n    SETPOINT : REAL := 1.5E2;\n    LIMIT : INT := 16#7F;\n  END_VAR\n"
      << "  VAR_OUTPUT\n    DONE : BOOL;\n    VALUE : REAL;\n  END_VAR\n"
      << "  VAR\n    STATE : INT;\n    I : INT;\n    BUF : ARRAY[0..15] OF REAL;\n    TMR : TON;\n"
      << "    NAME : STRING[32] := 'block$N';\n  END_VAR\n"
      << "  TMR(IN := ENABLE AND NOT DONE, PT := T#1s500ms);\n"
      << "  IF NOT ENABLE THEN\n    STATE := 0;\n    RETURN;\n  END_IF;\n"
      << "  CASE STATE OF\n"
      << "    0: VALUE := 0.0; STATE := 1;\n"
      << "    1, 2:\n      FOR I := 0 TO 15 BY 1 DO\n"
      << "        BUF[I] := BUF[I] * 0.9 + SETPOINT * 0.1; // low-pass\n"
      << "        IF BUF[I] > SETPOINT THEN EXIT; END_IF;\n      END_FOR;\n"
      << "      STATE := STATE + 1;\n"
      << "    3..9:\n      WHILE I > 0 AND VALUE < SETPOINT DO\n"
      << "        VALUE := VALUE + BUF[I MOD 16] / (1.0 + INT_TO_REAL(I));\n        I := I - 1;\n      END_WHILE;\n"
      << "      IF TMR.Q THEN STATE := 10; ELSIF I < LIMIT THEN STATE := STATE + 1; ELSE STATE := 3; END_IF;\n"
      << "  ELSE\n    DONE := TRUE;\n    REPEAT\n      I := I + 1;\n    UNTIL I >= LIMIT END_REPEAT;\n"
      << "  END_CASE;\n"
      << "  (* a comment (* nested *) between statements *)\n"
      << "  VALUE := LIMIT_REAL(MN := 0.0, IN := VALUE, MX := SETPOINT * 2.0);\n"
      << "END_FUNCTION_BLOCK\n\n";
    return s.str();
}

}  // namespace

int main(int argc, char **argv) {
    using namespace talvane::compiler;
    // atol gives 0 for text that is not a number; zero or less generates no block at all.
    const long wanted = argc > 1 ? std::atol(argv[1]) : 30000;
    std::string text;
    long lines = 0;
    // Whole blocks only, so the total can pass the request: 30000 lines take 639 blocks of 47,
    // which makes 30033. The rate is computed from this real count.
    for (int n = 0; lines < wanted; ++n) {
        const std::string b = block(n);
        text += b;
        for (char c : b) lines += c == '\n';
    }
    // In seconds, far above a real run, so the first run always replaces it.
    double best = 1e9;
    size_t pous = 0;
    for (int run = 0; run < 5; ++run) {
        // Fresh objects for each run, so no run sees the sources or messages of an earlier one.
        SourceManager sources;
        std::ostringstream messages;
        Diagnostics diagnostics(sources, messages);
        const FileId file = sources.add("generated.st", text);
        // Only the parse is timed: generating and registering the text come before, and the tree
        // is freed at the end of the iteration, after the clock has been read.
        const auto start = std::chrono::steady_clock::now();
        const auto unit = parse_file(sources, file, diagnostics);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (diagnostics.has_errors()) {
            std::fprintf(stderr, "the generated program has errors:\n%s", messages.str().substr(0, 2000).c_str());
            return 1;
        }
        // Copied out because the unit and its tree die with this iteration.
        pous = unit->pous.size();
        // The minimum is kept since interruptions by the system can only lengthen a run.
        if (seconds < best) best = seconds;
    }
    std::printf("front end: %ld lines (%zu bytes, %zu POUs) in %.1f ms: %.0f lines/s\n", lines, text.size(), pous,
                best * 1e3, static_cast<double>(lines) / best);
    return 0;
}
