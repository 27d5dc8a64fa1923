// The stages of the golden diagnostic tests. While the later stages are
// not joined here, that is the lexer and the parser; the pipeline's
// library call replaces this body when it exists.
#include "golden_stages.h"

#include "compiler/parser.h"

namespace talvane::compiler::test {

void run_golden_stages(const std::string &file, std::ostream &out) {
    SourceManager sources;
    Diagnostics diagnostics(sources, out);
    std::string error;
    const FileId id = sources.load(file, &error);
    if (id == kNoFile) {
        out << file << ": " << error << '\n';
        return;
    }
    parse_file(sources, id, diagnostics);
}

}  // namespace talvane::compiler::test
