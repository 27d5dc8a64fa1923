// The ST compiler's whole pipeline on arbitrary text (with the library's
// blocks): declarations, the checking of bodies and the emission of C++
// never crash or hang; an accepted program's generated code never holds a
// place the emitter could not write (the checker accepted only what the
// emitter handles); a refused one reports at least one error and writes
// nothing.
#include <cstdlib>
#include <sstream>
#include <string>

#include "compiler/compile.h"
#include "fuzz/fuzz_checks.h"

using namespace talvane::compiler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024) return 0;  // bounded work per input
    CompileOptions options;
    options.libraries = {TALVANE_LIBRARY_BLOCKS};
    options.sources = {"fuzz.st"};
    options.texts = {{"fuzz.st", std::string(reinterpret_cast<const char *>(data), size)}};
    std::ostringstream diagnostics;
    const CompileResult result = compile(options, diagnostics);
    if (!result.ok) {
        if (result.errors == 0 || !result.written.empty()) abort();
        return 0;
    }
    for (const GeneratedFile &f : result.files) {
        if (f.text.find("/* not a cell */") != std::string::npos) abort();
    }
    return 0;
}
