// The generated files of an application (see emit.h), and the split of
// the bodies over files: one bodies file, or one file per POU.
#include "compiler/emit.h"

#include "compiler/emit_body.h"

namespace talvane::compiler {

namespace {

std::string bodies_preamble(const Model &model, const EmitOptions &options, const std::string &what) {
    std::string out = "// Generated from " + options.sources_label + " by talvane-stc: do not edit.\n// " + what + "\n";
    out += "#include \"talvane/sdk.h\"\n#include \"" + options.header + "\"\n\n";
    std::string prototypes = emit_function_prototypes(model);
    if (!prototypes.empty()) out += prototypes + "\n";
    return out;
}

}  // namespace

std::vector<GeneratedFile> emit_application(const Model &model, const SourceManager &sources,
                                            const EmitOptions &options) {
    std::vector<GeneratedFile> files;
    files.push_back({options.header, emit_header(model, options)});
    files.push_back({options.name + "_tables.cpp", emit_tables(model, options)});
    std::vector<std::string> sources_list = {files.back().name};
    // POUs in dependency order, so that a file reads bottom-up.
    std::vector<const Pou *> generated;
    for (const Pou *p : model.pous_in_dependency_order()) {
        if (!p->library && !p->native) generated.push_back(p);
    }
    if (options.split) {
        for (const Pou *p : generated) {
            std::string body = emit_pou_body(model, sources, *p);
            files.push_back({options.name + "_pou_" + p->cpp_name + ".cpp",
                             bodies_preamble(model, options, std::string(pou_kind_name(p->kind)) + " " + p->name + ".") + body});
            sources_list.push_back(files.back().name);
        }
    } else {
        std::string text = bodies_preamble(model, options, "The generated bodies and functions.");
        for (const Pou *p : generated) text += emit_pou_body(model, sources, *p);
        files.push_back({options.name + "_bodies.cpp", text});
        sources_list.push_back(files.back().name);
    }
    files.push_back({options.name + ".variables.csv", emit_names(model)});
    std::string list;
    for (const std::string &s : sources_list) list += s + "\n";
    files.push_back({options.name + ".sources", list});
    return files;
}

}  // namespace talvane::compiler
