// The files of a run: the trace files (--vcd, --csv, or with --http files
// of a private scratch folder that the page downloads) from their opening
// to their close, and the text files a run reads.
#pragma once

#include <cstdio>
#include <string>

#include "host/names.h"
#include "host/trace.h"
#include "host/writers.h"

namespace host {

// The trace files and their writers. A file is null when not asked for.
struct TraceFiles {
    std::string vcd_path;  // --vcd, or with --http a file of the scratch folder
    std::string csv_path;
    std::string scratch;   // with --http and no --vcd or --csv: a private folder, removed at the end
    FILE *vcd_file = nullptr;
    FILE *csv_file = nullptr;
    VcdWriter vcd;
    CsvWriter csv;
};

// Opens the files whose paths are set and writes their headers (the VCD's
// with the date and a comment naming `library` and the period). False
// with the error line; the files already open stay open for the caller's
// close.
bool open_trace_files(TraceFiles *files, const NameTable &table, const TraceLayout &layout, uint64_t period_ns,
                      const std::string &library, std::string *error);

// Any thread while another writes them: flushes both files, so that at
// least what their writers last said was complete is in them, and sets
// those counts. A count is left as it was when its file's flush failed (or
// there is no file).
void flush_trace_files(TraceFiles *files, uint64_t *vcd_bytes, uint64_t *csv_bytes);

// Closes both files, each whatever became of the other; sets whether each
// was written completely (true for a file not asked for) and prints the
// line of each that was not.
void close_trace_files(TraceFiles *files, bool *vcd_written, bool *csv_written);
// Closes whatever is open without a word: the run ended before it began.
void abandon_trace_files(TraceFiles *files);

// A whole text file. False with the error line.
bool read_text_file(const std::string &path, std::string *text, std::string *error);

}  // namespace host
