// The compiler's pipeline (see compile.h): files to syntax trees, trees to
// the model, the bodies checked, the model to generated files, and the
// files written when their content changed.
#include "compiler/compile.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "compiler/check_bodies.h"
#include "compiler/parser.h"
#include "compiler/resolve.h"

namespace talvane::compiler {

namespace {

// Joins the file names with ", " and drops their folders: {"a/main.st", "b/io.st"} gives "main.st,
// io.st". The label goes into the generated text, so the folder a source is named by does not
// change the output.
std::string file_label(const std::vector<std::string> &sources) {
    std::string out;
    for (const std::string &s : sources) {
        out += (out.empty() ? "" : ", ") + std::filesystem::path(s).filename().string();
    }
    return out;
}

// Writes `text` to `path` unless the file holds it already; false (and a
// reason) when it cannot.
bool write_if_changed(const std::filesystem::path &path, const std::string &text, bool &changed, std::string &why) {
    changed = false;
    {
        // Binary mode compares exact bytes. The inner block closes the reader before the rename
        // below replaces the same file.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text) return true;
        }
    }
    std::error_code ec;
    // A bare file name has no parent to create; ec then stays clear and the test below passes.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        why = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    // Written beside and renamed over, so that a build never sees half a file.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffered text, so a write that fails only at that point still shows
        // in the stream state tested next.
        out.close();
        if (!out) {
            why = "cannot write " + temporary.string();
            return false;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        why = "cannot write " + path.string() + ": " + ec.message();
        // This call overwrites ec, so the reason has to be built before it.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    changed = true;
    return true;
}

}  // namespace

// Each stage runs only if the ones before it reported no error, and every early return leaves
// result.ok false.
CompileResult compile(const CompileOptions &options, std::ostream &out) {
    CompileResult result;
    SourceManager sources;
    Diagnostics diagnostics(sources, out);
    std::vector<std::unique_ptr<ast::Unit>> units;
    std::vector<ResolveUnit> resolve_units;
    auto load = [&](const std::string &path, bool library) {
        FileId id = kNoFile;
        // Names must match exactly as strings; with duplicates the last text is used.
        for (const auto &[name, text] : options.texts) {
            if (name == path) id = sources.add(name, text);
        }
        if (id == kNoFile) {
            std::string error;
            id = sources.load(path, &error);
            if (id == kNoFile) {
                // Only this file is given up: the loops below go on, so one run can report several
                // unreadable files.
                diagnostics.error(Pos{}, path + ": " + error);
                return;
            }
        }
        units.push_back(parse_file(sources, id, diagnostics));
        // The raw pointer stays good while units grows, because the vector moves the owning
        // pointers and not the trees.
        resolve_units.push_back({units.back().get(), library});
    };
    for (const std::string &path : options.libraries) load(path, true);
    for (const std::string &path : options.sources) load(path, false);
    if (options.sources.empty()) diagnostics.error(Pos{}, "no source file");

    Model model;
    if (!diagnostics.has_errors()) {
        ResolveResult resolved = resolve(resolve_units, model, diagnostics);
        result.default_configuration = resolved.default_configuration;
        if (resolved.ok) check_bodies(model, diagnostics);
    }
    // Counted before the early return, so a failed result carries its totals too.
    result.errors = diagnostics.error_count();
    result.warnings = diagnostics.warning_count();
    if (diagnostics.has_errors()) return result;

    result.name = options.name.empty() ? model.configuration.name : options.name;
    if (result.default_configuration && !model.all_instances().empty()) {
        result.program = model.all_instances().front()->program->name;
    }
    EmitOptions emit;
    emit.name = result.name;
    // With the name "plant" and no header option, the header is "plant.h".
    emit.header = options.header.empty() ? result.name + ".h" : options.header;
    emit.split = options.split;
    emit.sources_label = file_label(options.sources);
    // Filled even without an output folder, so a caller can take the texts from memory.
    result.files = emit_application(model, sources, emit);

    if (!options.out_dir.empty()) {
        for (const GeneratedFile &f : result.files) {
            std::filesystem::path path = std::filesystem::path(options.out_dir) / f.name;
            bool changed = false;
            std::string why;
            if (!write_if_changed(path, f.text, changed, why)) {
                diagnostics.error(Pos{}, why);
                // The count taken earlier was 0 here, so it is read again to include this failure.
                result.errors = diagnostics.error_count();
                return result;
            }
            if (changed) result.written.push_back(path.string());
        }
    }
    result.ok = true;
    return result;
}

}  // namespace talvane::compiler
