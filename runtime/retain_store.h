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
//   "retain_sync_file"       RetainSyncFile       plat_file_sync
//   "retain_sync_directory"  RetainSyncDirectory  plat_directory_sync
//   "retain_wake"            RetainWake           plat_sem_release (a save's wake-up of the flusher)
//
// Replace them only while no retain file is open and the cycle thread is not
// running.
#pragma once

#include <cstddef>
#include <cstdio>

#include "talvane/types.h"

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
// The data of the closed file at `path` onto the device.
using RetainSyncFile = bool (*)(const char *path);
// The entries of the directory holding `path` onto the device.
using RetainSyncDirectory = bool (*)(const char *path);
// Hands a completed save's flush to the flusher thread; false when the
// wake-up was not delivered (one already pending, or a failure).
using RetainWake = bool (*)(TalvaneHandle wake);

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
// A save failed, or its flush: one more for GetRetainFailures. Any thread.
void retain_save_failed();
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
