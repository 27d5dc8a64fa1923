// stc_parse FILE.st...: prints each file's syntax tree (or its syntax
// errors) - a debugging aid for the front end, built with the tests.
#include <iostream>

#include "compiler/parser.h"
#include "syntax/ast_printer.h"

int main(int argc, char **argv) {
    using namespace talvane::compiler;
    if (argc < 2) {
        std::cerr << "usage: stc_parse FILE.st...\n";
        return 2;
    }
    SourceManager sources;
    Diagnostics diagnostics(sources, std::cerr);
    for (int i = 1; i < argc; ++i) {
        std::string error;
        const FileId file = sources.load(argv[i], &error);
        if (file == kNoFile) {
            std::cerr << argv[i] << ": " << error << '\n';
            return 1;
        }
        const auto unit = parse_file(sources, file, diagnostics);
        std::cout << test::print_unit(*unit);
    }
    return diagnostics.has_errors() ? 1 : 0;
}
