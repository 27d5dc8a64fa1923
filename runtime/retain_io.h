// The retain store's file operations, private to the runtime. Every file
// access of the retain store goes through this table, so that tests can make
// an open fail, cut a write short or end a read with an error on demand.
#pragma once

#include <cstddef>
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
};

// The C runtime's operations.
const RetainFileOps &retain_c_runtime_ops();
// Replaces the operations; nullptr restores the C runtime's. Set only while
// no retain file is open and the cycle thread is not running.
void retain_set_file_ops(const RetainFileOps *ops);

// Closes the file left open by a successful restore check (retain_buffer)
// and clears retain_buffer. Nothing happens when none is open.
void retain_close_file();
