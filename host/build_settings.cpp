// Reading a target's build settings (build.conf) and finding them.
#include "host/build_settings.h"

#include <cstdio>
#include <filesystem>

#include "host/text.h"
#include "platform/host_services.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// A relative path in the file is taken from the file's own folder, so that
// an installed package can move as a whole.
std::string resolved(const fs::path &base, const std::string &value) {
    // The result is absolute whenever base is, and its . and .. parts are folded by text alone:
    // base /opt/sdk with ../lib/a.a gives /opt/lib/a.a. The disk is not consulted, so a path that
    // does not exist passes here.
    fs::path p(value);
    if (p.is_absolute()) return p.lexically_normal().string();
    return (base / p).lexically_normal().string();
}

}  // namespace

// Reads the whole file first, then handles one "key value" pair a line and stops at the first bad
// one. Fields set before that line stay set, so the settings are of use only after true.
bool read_build_settings(const std::string &path, BuildSettings *settings, std::string *error) {
    *settings = BuildSettings();
    settings->file = path;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read the build settings " + host::quoted(path);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    // Made absolute before any value is resolved, so the stored paths do not depend on the
    // directory the process is in later.
    fs::path base = fs::absolute(fs::path(path)).parent_path();
    size_t line_number = 0;
    for (const std::string &raw : split(text, '\n')) {
        ++line_number;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Only the first space splits the line. The rest stays one string even with spaces inside,
        // so "link -a -b" adds the single entry "-a -b". Without a space, the whole line is the
        // key and the empty value is refused below.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : trim(line.substr(space + 1));
        if (value.empty()) {
            *error = path + ":" + std::to_string(line_number) + ": " + host::quoted(key) + " has no value";
            return false;
        }
        // The keys compile, include and link add an entry each time, in file order; for compiler,
        // archive and blocks the last line wins.
        if (key == "compiler") {
            // A bare name is looked up on PATH when run; a path is taken
            // from the file's folder like every other one.
            settings->compiler = value.find('/') == std::string::npos ? value : resolved(base, value);
        } else if (key == "compile") {
            settings->compile.push_back(value);
        } else if (key == "include") {
            settings->includes.push_back(resolved(base, value));
        } else if (key == "archive") {
            settings->archive = resolved(base, value);
        } else if (key == "link") {
            settings->link.push_back(value);
        } else if (key == "blocks") {
            settings->blocks = resolved(base, value);
        } else {
            *error = path + ":" + std::to_string(line_number) + ": unknown setting " + host::quoted(key) +
                     " (compiler, compile, include, archive, link or blocks)";
            return false;
        }
    }
    // These two are required; blocks and the lists may be left out.
    if (settings->compiler.empty() || settings->archive.empty()) {
        *error = path + ": the settings name no compiler or no runtime archive";
        return false;
    }
    return true;
}

std::string find_build_settings(const std::string &target, const std::string &sdk_dir, std::string *error) {
    std::vector<fs::path> candidates;
    // A given folder is the only place tried, with no fallback to the folders around the program.
    if (!sdk_dir.empty()) {
        candidates.push_back(fs::path(sdk_dir) / "build.conf");
    } else {
        char program_dir[4096];
        if (plat_program_directory(program_dir, sizeof program_dir)) {
            fs::path dir(program_dir);
            candidates.push_back(dir / "sdk" / target / "build.conf");
            candidates.push_back(dir / ".." / "lib" / "talvane" / target / "build.conf");
            if (target == "win32") candidates.push_back(dir / ".." / "win32" / "sdk" / "win32" / "build.conf");
        }
    }
    std::string looked;
    // The first readable candidate wins, so the order of the pushes above is the order of
    // preference.
    for (const fs::path &candidate : candidates) {
        std::string path = candidate.lexically_normal().string();
        if (plat_file_readable(path.c_str())) return path;
        looked += (looked.empty() ? "" : ", ") + path;
    }
    *error = "no build settings for the target " + target + " (looked at " + (looked.empty() ? "nothing" : looked) +
             "); give the folder of a build.conf with --sdk DIR";
    if (target == "win32" && sdk_dir.empty()) {
        *error += ", such as build/win32/sdk/win32 after scripts/build.sh win32";
    }
    return "";
}

}  // namespace host
