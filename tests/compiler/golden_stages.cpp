// The stages of the golden diagnostic tests: the whole pipeline, as the
// compiler's library call runs it (nothing is written).
#include "golden_stages.h"

#include "compiler/compile.h"

namespace talvane::compiler::test {

void run_golden_stages(const std::string &file, std::ostream &out) {
    CompileOptions options;
    options.sources.push_back(file);
    compile(options, out);
}

}  // namespace talvane::compiler::test
