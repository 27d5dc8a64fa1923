// The compiler's declaration stage on arbitrary text, after the library's
// blocks: parsing, resolving and emitting the header, the tables and the
// names file never crash, hang or overflow; every error has a position in a
// file or is about the run; an accepted application's names file has one
// row per table entry and a header line, and its tables file one table
// entry per row.
#include <cstdlib>
#include <sstream>
#include <string>

#include "compiler/emit.h"
#include "compiler/parser.h"
#include "compiler/resolve.h"
#include "compiler/table.h"

using namespace talvane::compiler;

namespace {

// Two library blocks, as an application's declaration sees them.
const char kLibrary[] =
    "FUNCTION_BLOCK TON VAR_INPUT IN : BOOL; PT : TIME; END_VAR VAR_OUTPUT Q : BOOL; ET : TIME; END_VAR\n"
    "VAR MODE : SINT; LAST_IN : BOOL; NOW : TIME; START : TIME; END_VAR END_FUNCTION_BLOCK\n"
    "FUNCTION_BLOCK R_TRIG VAR_INPUT CLK : BOOL; END_VAR VAR_OUTPUT Q : BOOL; END_VAR VAR M : BOOL; END_VAR\n"
    "END_FUNCTION_BLOCK\n";

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SourceManager sources;
    std::ostringstream printed;
    Diagnostics diagnostics(sources, printed);
    const FileId library = sources.add("blocks.st", kLibrary);
    const FileId file = sources.add("fuzz.st", std::string(reinterpret_cast<const char *>(data), size));
    auto library_unit = parse_file(sources, library, diagnostics);
    auto unit = parse_file(sources, file, diagnostics);
    if (diagnostics.has_errors()) return 0;

    Model model;
    ResolveResult resolved = resolve({{library_unit.get(), true}, {unit.get(), false}}, model, diagnostics);
    for (const Diagnostic &d : diagnostics.all()) {
        if (d.message.empty()) abort();
        if (d.pos.valid() && d.pos.offset > sources.text(d.pos.file).size()) abort();
    }
    if (resolved.ok != !diagnostics.has_errors()) abort();
    if (!resolved.ok) return 0;

    EmitOptions options;
    options.name = model.configuration.name.empty() ? "app" : model.configuration.name;
    options.header = options.name + ".h";
    options.sources_label = "fuzz.st";
    const std::string names = emit_names(model);
    const std::string tables = emit_tables(model, options);
    const std::string header = emit_header(model, options);
    const size_t entries = variable_table(model).size();
    if (count(names, "\n") != entries + 1) abort();
    if (entries != 0 && count(tables, "},  // ") != entries) abort();
    if (header.empty()) abort();
    return 0;
}
