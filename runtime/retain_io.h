// The retain store's file operations and durability, private to the runtime.
// Every file access of the retain store goes through this table, so that
// tests can make an open fail, cut a write short, end a read with an error or
// model what a power cut keeps, on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RetainFileOps {
    FILE *(*open)(const char *path, const char *mode);           // fopen
    size_t (*read)(void *bytes, size_t size, size_t count, FILE *file);         // fread
    size_t (*write)(const void *bytes, size_t size, size_t count, FILE *file);  // fwrite
    int (*seek)(FILE *file, long offset, int origin);            // fseek
    void (*rewind)(FILE *file);                                  // rewind
    int (*flush)(FILE *file);                                    // fflush
    int (*close)(FILE *file);                                    // fclose
    int (*at_end)(FILE *file);                                   // feof
    int (*rename)(const char *from, const char *to);             // rename
    // The identity bytes' allocation. What it returns is released with free().
    void *(*alloc)(size_t size);                                 // malloc
    // The data of the closed file at `path` onto the device (plat_file_sync).
    bool (*sync_file)(const char *path);
    // The entries of the directory holding `path` onto the device
    // (plat_directory_sync).
    bool (*sync_directory)(const char *path);
};

// The C runtime's and the platform's operations.
const RetainFileOps &retain_c_runtime_ops();
// Replaces the operations; nullptr restores the C runtime's. Set only while
// no retain file is open and the cycle thread is not running.
void retain_set_file_ops(const RetainFileOps *ops);

// Closes the file left open by a successful restore check (retain_buffer)
// and clears retain_buffer. Nothing happens when none is open.
void retain_close_file();

// ---- Durability ----------------------------------------------------------------
// A completed save is made durable by a flush (the file's data, then the
// directory) that the cycle thread never makes itself while the flusher
// thread runs: it hands the flush over and goes on. Without the flusher (a
// test driving cycles directly) the flush follows each save at once.

// Starts the flusher thread for a start that retains values; true when it
// runs, or when nothing is retained and none is needed. On false nothing is
// left behind and plat_last_error() says why.
bool retain_flusher_start();
// Makes the flush of the last save, if one is due, and ends the flusher
// thread. Called by the stop after the cycle thread has ended; nothing
// happens when no flusher runs.
void retain_flusher_stop();

// Test seam: with `deferred` true the saves only request their flush, which
// then happens at retain_flush_step(); false (the default) restores the flush
// right after each save. Set only while no flusher thread runs.
void retain_set_deferred_flush(bool deferred);
// One flush: makes the last completed save durable if it is not yet. False
// when a sync failed (reported on standard error); true otherwise.
bool retain_flush_step();

// ---- Between the store and its flush (retain.cpp, retain_flusher.cpp) -----------
// The operations in force.
const RetainFileOps &retain_ops();
// A save completed: its flush is handed over, or made at once without the
// flusher. Cycle thread.
void retain_save_completed();
// True when the flush of the last completed save has completed (or no save
// was made since the start). Cycle thread.
bool retain_last_save_durable();
// The restore found `path` valid: it is made durable before any save can
// move it, since the process that wrote it may have ended before its flush.
// Host thread, inside startPLC.
void retain_restored_from(const char *path);
