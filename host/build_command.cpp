// talvane build and talvane run FILE.st: an application library from
// Structured Text, without CMake.
//
// A build keeps its work in DIR/.talvane/<target>-<name>/ (`default` for the
// name when none is given): gen/ holds what the ST compiler generates, split
// into one C++ file per POU (talvane-stc --split), obj/ one object per
// generated file with a key beside it. The compiler rewrites only the files
// whose content changed; an object is rebuilt only when the key of its
// inputs changed: the generated file's and header's bytes, the C++ compiler
// and its arguments. So a change to one POU's body recompiles that POU's
// file alone, and a change of a declaration (the header) recompiles all.
// The library is relinked when an object or the runtime archive changed,
// into a temporary file renamed over the old one, so that a process that has
// the old library loaded keeps a whole file.
//
// Every tool runs from an argument vector (plat_process_run), never through
// a shell, so no file name is ever parsed as shell syntax.
#include "host/build_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/build_settings.h"
#include "host/text.h"
#include "platform/host_services.h"
#include "platform/process.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Part of every cache key, so that a new version of the tools never reuses
// what an older one built.
const char kToolVersion[] = "talvane 0.1";

// FNV-1a, 64 bits: a key of build inputs, not a defence against anyone.
struct Hash {
    uint64_t value = 14695981039346656037ull;
    void add(const void *data, size_t size) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    // Each part ends with its length, so that ("ab", "c") and ("a", "bc") differ.
    void add(const std::string &text) {
        add(text.data(), text.size());
        uint64_t size = text.size();
        add(&size, sizeof size);
    }
    std::string hex() const {
        char text[17];
        snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }
};

bool read_file(const fs::path &path, std::string *out) {
    FILE *file = fopen(path.string().c_str(), "rb");
    if (file == nullptr) return false;
    out->clear();
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) out->append(buffer, n);
    bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

// Writes through a temporary file renamed into place: a reader sees the old
// file or the new one, never half of one.
bool write_file(const fs::path &path, const std::string &content) {
    fs::path temporary = path;
    temporary += ".tmp";
    FILE *file = fopen(temporary.string().c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = fclose(file) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temporary, path, ec);
    if (!ok || ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Copies when the content differs, so that the copy's time tells when it last changed.
bool copy_if_changed(const fs::path &from, const fs::path &to) {
    std::string content, old;
    if (!read_file(from, &content)) return false;
    if (read_file(to, &old) && old == content) return true;
    return write_file(to, content);
}

// A file's identity for a key where reading it whole would cost too much
// (the runtime archive, the compiler's program): size and modification time.
std::string file_stamp(const std::string &path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return "missing " + path;
    auto time = fs::last_write_time(path, ec);
    return path + " " + std::to_string(size) + " " + std::to_string(time.time_since_epoch().count());
}

std::string program_directory() {
    char dir[4096];
    return plat_program_directory(dir, sizeof dir) ? std::string(dir) : std::string();
}

// The ST compiler: $TALVANE_STC, else talvane-stc beside this program (in
// the build tree and in an install's bin/ alike).
std::string find_st_compiler(std::string *error) {
    const char *configured = plat_environment("TALVANE_STC");
    if (configured != nullptr && configured[0] != '\0') return configured;
    std::string dir = program_directory();
    std::string path = (fs::path(dir) / "talvane-stc").string();
    if (!dir.empty() && plat_file_readable(path.c_str())) return path;
    *error = "the ST compiler talvane-stc is not beside this program (" + path +
             "); build it (scripts/build.sh release talvane_stc) or set TALVANE_STC";
    return "";
}

unsigned default_jobs() {
    const char *configured = plat_environment("TALVANE_JOBS");
    int64_t jobs = 0;
    if (configured != nullptr && parse_integer(configured, 1, 256, &jobs)) return static_cast<unsigned>(jobs);
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : cores;
}

std::string command_text(const std::vector<std::string> &argv) {
    std::string text;
    for (const std::string &a : argv) {
        if (!text.empty()) text += ' ';
        text += a.find_first_of(" \t'\"\\$") == std::string::npos && !a.empty() ? a : host::quoted(a);
    }
    return text;
}

// Runs one tool; its output (the compiler's diagnostics) is passed on as
// it is, to standard error.
int run_tool(const std::vector<std::string> &argv, bool verbose, std::string *output) {
    if (verbose) fprintf(stderr, "%s\n", command_text(argv).c_str());
    std::string error;
    int rc = plat_process_run(argv, output, &error);
    if (rc < 0) *output += "talvane: " + error + "\n";
    return rc;
}

struct Job {
    fs::path source;
    fs::path object;
    fs::path key_file;
    std::string key;
    std::vector<std::string> argv;
    std::string output;
    int rc = 0;
};

// Compiles the jobs on `workers` threads; each job's output is kept whole
// and printed in the jobs' order afterwards, so diagnostics never interleave.
// After the first failure no new job starts.
bool compile_all(std::vector<Job> *jobs, unsigned workers, bool verbose) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex print;
    auto work = [&]() {
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= jobs->size() || failed.load()) return;
            Job &job = (*jobs)[i];
            if (verbose) {
                std::lock_guard<std::mutex> lock(print);
                fprintf(stderr, "%s\n", command_text(job.argv).c_str());
            }
            job.rc = run_tool(job.argv, false, &job.output);
            if (job.rc != 0) failed.store(true);
        }
    };
    std::vector<std::thread> threads;
    unsigned count = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(jobs->size())));
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(work);
    for (std::thread &t : threads) t.join();
    bool ok = true;
    for (Job &job : *jobs) {
        if (!job.output.empty()) fputs(job.output.c_str(), stderr);
        if (job.rc != 0) ok = false;
    }
    return ok;
}

// The generated file list (NAME.sources): one path a line, relative to the
// folder it is in unless absolute.
bool read_source_list(const fs::path &list, std::vector<fs::path> *sources) {
    std::string text;
    if (!read_file(list, &text)) return false;
    for (const std::string &raw : split(text, '\n')) {
        std::string line = trim(raw);
        if (line.empty()) continue;
        fs::path p(line);
        sources->push_back(p.is_absolute() ? p : list.parent_path() / p);
    }
    return true;
}

// The names file of the last compile: the compiler writes NAME.sources, and
// a build removes every list before it runs the compiler, so exactly one is
// left after a compile that succeeded.
bool find_source_list(const fs::path &gen, fs::path *list, std::string *error) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(gen, ec)) {
        if (entry.path().extension() == ".sources") found.push_back(entry.path());
    }
    if (found.size() != 1) {
        *error = "the ST compiler left " + std::to_string(found.size()) + " file lists (.sources) in " +
                 gen.string() + ", expected one";
        return false;
    }
    *list = found[0];
    return true;
}

void remove_source_lists(const fs::path &gen) {
    std::error_code ec;
    std::vector<fs::path> lists;
    for (const fs::directory_entry &entry : fs::directory_iterator(gen, ec)) {
        if (entry.path().extension() == ".sources") lists.push_back(entry.path());
    }
    for (const fs::path &p : lists) fs::remove(p, ec);
}

bool valid_target(const std::string &target) { return target == "native" || target == "win32"; }

// What the steps of one build share.
struct Build {
    const BuildRequest &request;
    BuildReport *report;
    BuildSettings settings;
    std::string stc;         // the ST compiler
    fs::path out_dir, work, gen, obj;
    std::string name;        // the application's, from the generated file list
    std::vector<fs::path> sources;  // the generated files
};

// One line on standard error; returns the exit code.
int build_failed(const std::string &message, int rc) {
    fprintf(stderr, "talvane: %s\n", message.c_str());
    return rc;
}

// The request's checks, the target's settings, the tools and the folders.
int prepare_build(Build *b) {
    const BuildRequest &request = b->request;
    if (!valid_target(request.target)) {
        return build_failed("unknown target " + host::quoted(request.target) + " (native or win32)", 2);
    }
    if (request.sources.empty()) return build_failed("no source file given (talvane build FILE.st...)", 2);
    for (const std::string &source : request.sources) {
        if (!plat_file_readable(source.c_str())) return build_failed("cannot read the source file " + host::quoted(source), 1);
    }
    std::string error;
    std::string settings_file = find_build_settings(request.target, request.sdk_dir, &error);
    if (settings_file.empty()) return build_failed(error, 2);
    if (!read_build_settings(settings_file, &b->settings, &error)) return build_failed(error, 2);
    b->stc = find_st_compiler(&error);
    if (b->stc.empty()) return build_failed(error, 2);

    std::error_code ec;
    b->out_dir = fs::absolute(request.out_dir, ec);
    b->work = b->out_dir / ".talvane" / (request.target + "-" + (request.name.empty() ? "default" : request.name));
    b->gen = b->work / "gen";
    b->obj = b->work / "obj";
    fs::create_directories(b->gen, ec);
    fs::create_directories(b->obj, ec);
    if (ec) return build_failed("cannot make the build folder " + host::quoted(b->work.string()) + ": " + ec.message(), 1);
    return 0;
}

// The ST compiler: its diagnostics, and the note of a default
// configuration, go to standard error as it writes them. Then the list of
// the files it generated.
int compile_st(Build *b) {
    const BuildRequest &request = b->request;
    remove_source_lists(b->gen);
    std::vector<std::string> argv = {b->stc};
    if (!b->settings.blocks.empty()) argv.insert(argv.end(), {"--library", b->settings.blocks});
    if (!request.name.empty()) argv.insert(argv.end(), {"--name", request.name});
    argv.insert(argv.end(), {"--split", "--out-dir", b->gen.string()});
    argv.insert(argv.end(), request.sources.begin(), request.sources.end());
    std::string output;
    int rc = run_tool(argv, request.verbose, &output);
    fputs(output.c_str(), stderr);
    b->report->compiler_output = output;
    if (rc != 0) {
        if (rc == 1) return 1;  // the diagnostics are printed; nothing was written
        return build_failed("the ST compiler " + b->stc + " failed (exit code " + std::to_string(rc) + ")", rc == 2 ? 2 : 1);
    }
    fs::path list;
    std::string error;
    if (!find_source_list(b->gen, &list, &error)) return build_failed(error, 1);
    b->name = list.stem().string();
    if (!read_source_list(list, &b->sources) || b->sources.empty()) {
        return build_failed("cannot read the generated file list " + host::quoted(list.string()), 1);
    }
    return 0;
}

// Every generated file includes the generated header(s): their bytes are
// part of every object's key, with the tools' version and flags.
int common_key(const Build &b, Hash *common) {
    common->add(kToolVersion);
    common->add(b.settings.compiler);
    for (const std::string &a : b.settings.compile) common->add(a);
    for (const std::string &d : b.settings.includes) common->add(d);
    std::error_code ec;
    std::vector<fs::path> headers;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(b.gen, ec)) {
        if (entry.path().extension() == ".h") headers.push_back(entry.path());
    }
    std::sort(headers.begin(), headers.end());
    for (const fs::path &h : headers) {
        std::string content;
        if (!read_file(h, &content)) return build_failed("cannot read " + host::quoted(h.string()), 1);
        common->add(h.string());
        common->add(content);
    }
    return 0;
}

// The generated files whose objects are not up to date, with their
// commands; every file's key goes into `link_key`.
int plan_compiles(Build *b, const Hash &common, Hash *link_key, std::vector<Job> *jobs) {
    std::error_code ec;
    for (const fs::path &source : b->sources) {
        std::string content;
        if (!read_file(source, &content)) {
            return build_failed("cannot read the generated file " + host::quoted(source.string()), 1);
        }
        Job job;
        job.source = source;
        job.object = b->obj / (source.stem().string() + ".o");
        job.key_file = b->obj / (source.stem().string() + ".key");
        Hash key = common;
        key.add(source.string());
        key.add(content);
        job.key = key.hex();
        link_key->add(job.key);
        std::string old_key;
        if (read_file(job.key_file, &old_key) && old_key == job.key && fs::exists(job.object, ec)) {
            ++b->report->up_to_date;
            continue;
        }
        fs::remove(job.key_file, ec);  // a failed compile leaves no key that says the object is good
        job.argv = {b->settings.compiler};
        job.argv.insert(job.argv.end(), b->settings.compile.begin(), b->settings.compile.end());
        job.argv.push_back("-I" + b->gen.string());
        for (const std::string &dir : b->settings.includes) job.argv.push_back("-I" + dir);
        job.argv.insert(job.argv.end(), {"-c", source.string(), "-o", job.object.string()});
        jobs->push_back(std::move(job));
    }
    return 0;
}

// The link: the objects, the whole runtime archive (its exports are what
// the host binds; none of them is referenced by the objects), then the
// target's libraries; nothing when its key says the library is current.
int link_library(Build *b, Hash link_key, const fs::path &library) {
    const BuildSettings &settings = b->settings;
    std::error_code ec;
    link_key.add(file_stamp(settings.archive));
    for (const std::string &a : settings.link) link_key.add(a);
    fs::path link_key_file = b->work / "link.key";
    std::string old_link_key;
    if (read_file(link_key_file, &old_link_key) && old_link_key == link_key.hex() && fs::exists(library, ec)) return 0;
    fs::remove(link_key_file, ec);
    fs::path temporary = b->work / library.filename();
    std::vector<std::string> link = {settings.compiler, "-shared", "-o", temporary.string()};
    link.insert(link.end(), settings.compile.begin(), settings.compile.end());
    for (const fs::path &source : b->sources) link.push_back((b->obj / (source.stem().string() + ".o")).string());
    link.insert(link.end(), {"-Wl,--whole-archive", settings.archive, "-Wl,--no-whole-archive"});
    link.insert(link.end(), settings.link.begin(), settings.link.end());
    std::string link_output;
    int link_rc = run_tool(link, b->request.verbose, &link_output);
    fputs(link_output.c_str(), stderr);
    if (link_rc != 0) return build_failed("the link of " + library.string() + " failed", 1);
    fs::rename(temporary, library, ec);
    if (ec) return build_failed("cannot move the library into place: " + ec.message(), 1);
    if (!write_file(link_key_file, link_key.hex())) return build_failed("cannot write " + link_key_file.string(), 1);
    b->report->linked = true;
    return 0;
}

}  // namespace

int build_application(const BuildRequest &request, BuildReport *report) {
    *report = BuildReport();
    auto started = std::chrono::steady_clock::now();
    Build b{request, report, {}, {}, {}, {}, {}, {}, {}, {}};
    int rc = prepare_build(&b);
    if (rc == 0) rc = compile_st(&b);
    Hash common;
    if (rc == 0) rc = common_key(b, &common);
    std::vector<Job> jobs;
    Hash link_key = common;
    if (rc == 0) rc = plan_compiles(&b, common, &link_key, &jobs);
    if (rc != 0) return rc;
    unsigned workers = request.jobs != 0 ? request.jobs : default_jobs();
    if (!compile_all(&jobs, workers, request.verbose)) {
        return build_failed("the C++ compiler refused code that the ST compiler generated from a program it accepted: "
                            "that is a fault of the ST compiler, please report it with the sources",
                            1);
    }
    for (const Job &job : jobs) {
        if (!write_file(job.key_file, job.key)) return build_failed("cannot write " + host::quoted(job.key_file.string()), 1);
    }
    report->compiled = jobs.size();
    const bool windows = request.target == "win32";
    const fs::path library = b.out_dir / (windows ? b.name + ".dll" : "lib" + b.name + ".so");
    if ((rc = link_library(&b, link_key, library)) != 0) return rc;
    fs::path names = b.out_dir / (b.name + ".variables.csv");
    if (!copy_if_changed(b.gen / (b.name + ".variables.csv"), names)) {
        return build_failed("cannot copy the names file to " + host::quoted(names.string()), 1);
    }
    report->name = b.name;
    report->library = library.string();
    report->names_file = names.string();
    if (!request.quiet) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        size_t total = report->compiled + report->up_to_date;
        fprintf(stderr, "talvane: built %s: %zu of %zu generated files compiled, %s (%.2f s)\n",
                library.string().c_str(), report->compiled, total,
                report->linked ? "linked" : "library up to date", seconds);
    }
    return 0;
}

namespace {

const char kBuildUsage[] =
    "usage: talvane build [-o DIR] [--target native|win32] [--name NAME] [--sdk DIR] [-j N] [--verbose] FILE.st...\n"
    "  builds DIR/libNAME.so (win32: DIR/NAME.dll) and DIR/NAME.variables.csv from the\n"
    "  Structured Text files; NAME is the configuration's name unless given.\n"
    "  -o DIR          where the library goes (default: the current directory);\n"
    "                  the work files are kept in DIR/.talvane\n"
    "  --target T      native (this machine) or win32 (the 32-bit Windows DLL)\n"
    "  --name NAME     the library's name\n"
    "  --sdk DIR       the folder of the target's build.conf (default: the one\n"
    "                  beside this program or in its install)\n"
    "  -j N            compile N files at once (default: TALVANE_JOBS, else the cores)\n"
    "  --verbose       print every command run\n"
    "       talvane run FILE.st... [options of run]\n"
    "  builds into the cache ($TALVANE_CACHE, else $XDG_CACHE_HOME/talvane, else\n"
    "  ~/.cache/talvane), then runs the library as run --library does\n";

bool is_st_file(const std::string &arg) {
    return arg.size() > 3 && arg[0] != '-' && equal_nocase(arg.substr(arg.size() - 3), ".st");
}

// Parses the arguments after `build`. Exit code 2 and a message on a bad one.
bool parse_build(const std::vector<std::string> &args, BuildRequest *request, bool *help, std::string *error) {
    *help = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string inline_value;
        bool has_inline = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            inline_value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_inline = true;
        }
        auto value = [&](std::string *out) {
            if (has_inline) {
                *out = inline_value;
            } else if (i + 1 < args.size()) {
                *out = args[++i];
            } else {
                *error = "option " + arg + " needs a value";
                return false;
            }
            if (out->empty()) {
                *error = "option " + arg + ": the value is empty";
                return false;
            }
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        } else if (arg == "-o" || arg == "--out-dir") {
            if (!value(&request->out_dir)) return false;
        } else if (arg == "--target") {
            if (!value(&request->target)) return false;
            if (!valid_target(request->target)) {
                *error = "option --target: " + host::quoted(request->target) + " is not native or win32";
                return false;
            }
        } else if (arg == "--name") {
            if (!value(&request->name)) return false;
        } else if (arg == "--sdk") {
            if (!value(&request->sdk_dir)) return false;
        } else if (arg == "-j" || arg == "--jobs") {
            int64_t jobs = 0;
            if (!value(&v)) return false;
            if (!parse_integer(v, 1, 256, &jobs)) {
                *error = "option " + arg + ": " + host::quoted(v) + " is not a whole number from 1 to 256";
                return false;
            }
            request->jobs = static_cast<unsigned>(jobs);
        } else if (arg == "--verbose") {
            request->verbose = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::string hint =
                did_you_mean(nearest(arg, {"-o", "--out-dir", "--target", "--name", "--sdk", "--jobs", "--verbose"}));
            *error = "unknown option of build " + host::quoted(arg) + (hint.empty() ? " (talvane build --help)" : hint);
            return false;
        } else {
            request->sources.push_back(args[i]);
        }
    }
    if (request->sources.empty()) {
        *error = "build needs at least one FILE.st (talvane build --help)";
        return false;
    }
    return true;
}

// The cache of `talvane run FILE.st`: $TALVANE_CACHE, else
// $XDG_CACHE_HOME/talvane, else ~/.cache/talvane.
std::string cache_root() {
    const char *cache = plat_environment("TALVANE_CACHE");
    if (cache != nullptr && cache[0] != '\0') return cache;
    const char *xdg = plat_environment("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "talvane").string();
    const char *home = plat_environment("HOME");
    if (home != nullptr && home[0] != '\0') return (fs::path(home) / ".cache" / "talvane").string();
    return (fs::temp_directory_path() / "talvane-cache").string();
}

// Builds the sources of `talvane run FILE.st...` into the cache folder keyed
// by their content, the tools' version and identity (the ST compiler's
// program, the target's settings and runtime archive), and returns the
// library. A folder whose build finished (its `built` file names the
// library) is used as it is.
int build_for_run(const std::vector<std::string> &sources, std::string *library) {
    std::string error;
    std::string settings_file = find_build_settings("native", "", &error);
    std::string stc = find_st_compiler(&error);
    if (settings_file.empty() || stc.empty()) {
        fprintf(stderr, "talvane: %s\n", error.c_str());
        return 2;
    }
    BuildSettings settings;
    if (!read_build_settings(settings_file, &settings, &error)) {
        fprintf(stderr, "talvane: %s\n", error.c_str());
        return 2;
    }
    Hash key;
    key.add(kToolVersion);
    key.add(file_stamp(stc));
    key.add(file_stamp(settings.archive));
    std::string content;
    if (read_file(settings_file, &content)) key.add(content);
    if (!settings.blocks.empty() && read_file(settings.blocks, &content)) key.add(content);
    for (const std::string &source : sources) {
        if (!read_file(source, &content)) {
            fprintf(stderr, "talvane: cannot read the source file %s\n", host::quoted(source).c_str());
            return 1;
        }
        // The file's name is in its diagnostics, so it is part of the key.
        key.add(fs::path(source).filename().string());
        key.add(content);
    }
    fs::path dir = fs::path(cache_root()) / key.hex();
    fs::path marker = dir / "built";
    std::string built;
    std::error_code ec;
    if (read_file(marker, &built) && !built.empty() && fs::exists(built, ec)) {
        // What the compiler said then (its warnings, the note of a default
        // configuration) holds for this build too.
        std::string said;
        if (read_file(dir / "compiler.out", &said)) fputs(said.c_str(), stderr);
        fprintf(stderr, "talvane: %s is built already (cache %s)\n", fs::path(built).filename().string().c_str(),
                dir.string().c_str());
        *library = built;
        return 0;
    }
    BuildRequest request;
    request.sources = sources;
    request.out_dir = dir.string();
    BuildReport report;
    int rc = build_application(request, &report);
    if (rc != 0) return rc;
    if (!write_file(dir / "compiler.out", report.compiler_output) || !write_file(marker, report.library)) {
        fprintf(stderr, "talvane: warning: cannot write %s: the next run builds again\n", marker.string().c_str());
    }
    *library = report.library;
    return 0;
}

}  // namespace

bool build_hook(std::vector<std::string> *args, int *exit_code) {
    if (args->empty()) return false;
    if ((*args)[0] == "build") {
        BuildRequest request;
        bool help = false;
        std::string error;
        if (!parse_build(*args, &request, &help, &error)) {
            fprintf(stderr, "talvane: %s\n", error.c_str());
            *exit_code = 2;
            return true;
        }
        if (help) {
            fputs(kBuildUsage, stdout);
            *exit_code = 0;
            return true;
        }
        BuildReport report;
        *exit_code = build_application(request, &report);
        return true;
    }
    if ((*args)[0] != "run") return false;
    // talvane run FILE.st... [options]: the files come first.
    size_t end = 1;
    while (end < args->size() && is_st_file((*args)[end])) ++end;
    if (end == 1) return false;
    for (size_t i = end; i < args->size(); ++i) {
        const std::string &arg = (*args)[i];
        if (arg == "--library" || arg.compare(0, 10, "--library=") == 0) {
            fprintf(stderr, "talvane: run takes either FILE.st... or --library PATH, not both\n");
            *exit_code = 2;
            return true;
        }
    }
    std::vector<std::string> sources(args->begin() + 1, args->begin() + static_cast<std::ptrdiff_t>(end));
    std::string library;
    int rc = build_for_run(sources, &library);
    if (rc != 0) {
        *exit_code = rc;
        return true;
    }
    args->erase(args->begin() + 1, args->begin() + static_cast<std::ptrdiff_t>(end));
    args->insert(args->begin() + 1, {"--library", library});
    return false;
}

}  // namespace host
