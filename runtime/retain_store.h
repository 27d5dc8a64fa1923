// The retain store's calls within the library beyond its exports: closing
// the file a restore check left open (the debugger does that once the
// restore is over), and the seams through which it reaches files.
//
// Every file access of the retain store goes through a seam
// (platform/seam.h), so that tests can make an open fail, cut a write short
// or end a read with an error on demand:
//
//   "retain_open"    RetainOpen     fopen
//   "retain_read"    RetainRead     fread
//   "retain_write"   RetainWrite    fwrite
//   "retain_seek"    RetainSeek     fseek
//   "retain_rewind"  RetainRewind   rewind
//   "retain_flush"   RetainFlush    fflush
//   "retain_close"   RetainClose    fclose
//   "retain_at_end"  RetainAtEnd    feof
//   "retain_rename"  RetainRename   rename
//   "retain_alloc"   RetainAlloc    malloc (the identity bytes; released with free())
//
// Replace them only while no retain file is open and the cycle thread is not
// running.
#pragma once

#include <cstddef>
#include <cstdio>

using RetainOpen = FILE *(*)(const char *path, const char *mode);
using RetainRead = size_t (*)(void *bytes, size_t size, size_t count, FILE *file);
using RetainWrite = size_t (*)(const void *bytes, size_t size, size_t count, FILE *file);
using RetainSeek = int (*)(FILE *file, long offset, int origin);
using RetainRewind = void (*)(FILE *file);
using RetainFlush = int (*)(FILE *file);
using RetainClose = int (*)(FILE *file);
using RetainAtEnd = int (*)(FILE *file);
using RetainRename = int (*)(const char *from, const char *to);
using RetainAlloc = void *(*)(size_t size);

// Closes the file left open by a successful restore check (retain_buffer)
// and clears retain_buffer. Nothing happens when none is open.
void retain_close_file();
