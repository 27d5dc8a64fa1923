// front_end_speed [LINES | FILE.st]: the ST compiler's speed, in lines per
// second (best of five runs), on a generated program of LINES lines
// (default 30 000) of declarations and bodies in the proportions of real
// libraries, or on FILE.st (bench/build_time.sh gives its own program):
//   - the front end's first stages, lexer and parser, to a syntax tree;
//   - the whole compiler in memory: parsing, name and type checking of
//     declarations and bodies, and the emission of the C++ (nothing is
//     written, no C++ compiler runs), with the library's blocks (blocks.st,
//     TALVANE_LIBRARY_BLOCKS_FILE) known as a build knows them.
// A generated program ends with a PROGRAM that calls every block, so that
// the whole compiler accepts it (under the default configuration).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/compile.h"
#include "compiler/parser.h"

namespace {

// One function block of about 50 lines; `n` makes its names unique.
std::string block(int n) {
    std::ostringstream s;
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
      << "  VALUE := MIN(IN1 := MAX(VALUE, 0.0), IN2 := SETPOINT * 2.0);\n"
      << "END_FUNCTION_BLOCK\n\n";
    return s.str();
}

// A program of about `wanted` lines: blocks, then a PROGRAM that calls each.
std::string generated_program(long wanted) {
    std::string blocks, program = "PROGRAM MAIN\n  VAR\n", calls;
    long lines = 3;
    int n = 0;
    for (; lines < wanted; ++n) {
        const std::string b = block(n);
        blocks += b;
        for (char c : b) lines += c == '\n';
        lines += 2;  // the instance and its call
        program += "    B" + std::to_string(n) + " : FB_" + std::to_string(n) + ";\n";
        calls += "  B" + std::to_string(n) + "(ENABLE := TRUE);\n";
    }
    return blocks + program + "  END_VAR\n" + calls + "END_PROGRAM\n";
}

bool read_file(const char *path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The best of five runs of `stage`, in seconds; false when a run failed.
template <typename Stage>
bool best_of_five(Stage stage, double &best) {
    best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!stage()) return false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace talvane::compiler;
    if (argc > 2) {
        std::fprintf(stderr, "usage: front_end_speed [LINES | FILE.st]\n");
        return 2;
    }
    const std::string argument = argc > 1 ? argv[1] : "30000";
    std::string text;
    const bool from_file = argument.find_first_not_of("0123456789") != std::string::npos;
    if (from_file) {
        if (!read_file(argv[1], text)) {
            std::fprintf(stderr, "front_end_speed: cannot read %s\n", argv[1]);
            return 1;
        }
    } else {
        text = generated_program(std::atol(argument.c_str()));
    }
    const std::string name = from_file ? argument : "generated.st";
    long lines = 0;
    for (char c : text) lines += c == '\n';

    size_t pous = 0;
    std::ostringstream messages;
    double parse_seconds = 0;
    const bool parsed = best_of_five(
        [&] {
            SourceManager sources;
            Diagnostics diagnostics(sources, messages);
            const auto unit = parse_file(sources, sources.add(name, text), diagnostics);
            pous = unit->pous.size();
            return !diagnostics.has_errors();
        },
        parse_seconds);
    size_t generated_bytes = 0;
    double compile_seconds = 0;
    const bool compiled = parsed && best_of_five(
                                        [&] {
                                            CompileOptions options;
                                            options.libraries = {TALVANE_LIBRARY_BLOCKS_FILE};
                                            options.sources = {name};
                                            options.texts = {{name, text}};
                                            const CompileResult result = compile(options, messages);
                                            generated_bytes = 0;
                                            for (const GeneratedFile &f : result.files) generated_bytes += f.text.size();
                                            return result.ok;
                                        },
                                        compile_seconds);
    if (!compiled) {
        std::fprintf(stderr, "front_end_speed: the program has errors:\n%s", messages.str().substr(0, 2000).c_str());
        return 1;
    }
    std::printf("program: %ld lines, %zu bytes, %zu POUs\n", lines, text.size(), pous);
    std::printf("  lexer and parser:       %8.1f ms  %9.0f lines/s\n", parse_seconds * 1e3,
                static_cast<double>(lines) / parse_seconds);
    std::printf("  whole compiler to C++:  %8.1f ms  %9.0f lines/s  (%zu bytes of C++, nothing written)\n",
                compile_seconds * 1e3, static_cast<double>(lines) / compile_seconds, generated_bytes);
    return 0;
}
