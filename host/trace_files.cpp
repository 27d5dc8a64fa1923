// The files of a run.
#include "host/trace_files.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/monitor/attach.h"
#include "host/run_text.h"
#include "platform/host_services.h"

namespace host {

namespace {

bool open_output(const std::string &path, FILE **file, std::string *error) {
    *file = fopen(path.c_str(), "w");
    if (*file == nullptr) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool close_output(FILE *file, const std::string &path, std::string *error) {
    if (file == nullptr) return true;
    // The error flag has to be read while the stream still exists. fclose is checked as well,
    // because it writes out what is still buffered and can be the first call to fail, as on a full
    // disk.
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0) failed = true;
    if (failed) *error = "writing " + path + " failed";
    return !failed;
}

std::string now_text() {
    time_t now = time(nullptr);
    struct tm local = {};
    plat_local_time(now, &local);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

bool open_trace_files(TraceFiles *files, const NameTable &table, const TraceLayout &layout, uint64_t period_ns,
                      const std::string &library, std::string *error) {
    // Both files are opened before either header is written, and a VCD that cannot be opened means
    // the CSV is not tried.
    if ((!files->vcd_path.empty() && !open_output(files->vcd_path, &files->vcd_file, error)) ||
        (!files->csv_path.empty() && !open_output(files->csv_path, &files->csv_file, error))) {
        return false;
    }
    if (files->vcd_file != nullptr) {
        vcd_begin(&files->vcd, files->vcd_file, table, layout, period_ns, now_text(),
                  "talvane trace of " + library + ", cycle " + period_text(period_ns));
    }
    if (files->csv_file != nullptr) csv_begin(&files->csv, files->csv_file, table, layout);
    return true;
}

namespace {

// The stream's own lock keeps the flush whole against the writing thread's
// writes; what the writer said was complete before the flush is in the file
// after it.
void flush_one(FILE *file, const std::atomic<uint64_t> &complete, uint64_t *bytes) {
    if (file == nullptr) return;
    // The count is taken before the flush. Taken afterwards, it could include bytes written since
    // the flush that are not yet in the file.
    const uint64_t whole = complete.load(std::memory_order_acquire);
    if (fflush(file) == 0) *bytes = whole;
}

}  // namespace

// Must not overlap close_trace_files or abandon_trace_files: they close and null the same pointers
// without a lock.
void flush_trace_files(TraceFiles *files, uint64_t *vcd_bytes, uint64_t *csv_bytes) {
    flush_one(files->vcd_file, files->vcd.complete, vcd_bytes);
    flush_one(files->csv_file, files->csv.complete, csv_bytes);
}

void close_trace_files(TraceFiles *files, bool *vcd_written, bool *csv_written) {
    std::string error;
    *vcd_written = close_output(files->vcd_file, files->vcd_path, &error);
    if (!*vcd_written) fprintf(stderr, "talvane: %s\n", error.c_str());
    *csv_written = close_output(files->csv_file, files->csv_path, &error);
    if (!*csv_written) fprintf(stderr, "talvane: %s\n", error.c_str());
    // Null pointers make a repeated close, or a later abandon, skip files that are already closed.
    files->vcd_file = files->csv_file = nullptr;
    remove_monitor_scratch(files);
}

// Unlike close_trace_files, this ignores the results of fclose, so a failed write goes unreported.
void abandon_trace_files(TraceFiles *files) {
    if (files->vcd_file != nullptr) fclose(files->vcd_file);
    if (files->csv_file != nullptr) fclose(files->csv_file);
    files->vcd_file = files->csv_file = nullptr;
    remove_monitor_scratch(files);
}

// The content is appended to `text`, which is not cleared first, and a read that fails midway
// leaves the part already read in it. Binary mode keeps line endings as they are in the file.
bool read_text_file(const std::string &path, std::string *text, std::string *error) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    // fread gives 0 both at the end of the file and on an error; only ferror, asked before the
    // close, tells them apart.
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = "cannot read " + path;
    return !failed;
}

}  // namespace host
