// The retain store: the file "retain_buffer_file" that keeps the values of the
// variables carrying RETAIN_FLAG across restarts, with its identity and
// CRC-32 checks, the decision when to save, and the open, write, read and
// close steps. The walks over the variable table that call these steps live
// in the debugger.
//
// File layout (header and trailer fields unsigned 32-bit little-endian):
//
//   0        4  data size D of the program that wrote the file
//   4        4  identity size N
//   8        N  identity bytes (from PLC_ID)
//   8+N      D  the retained values back to back in table order
//   8+N+D    4  CRC-32 of bytes 0 .. 8+N+D-1
//
// A save moves the previous file to "retain_buffer_file.bak" first and then
// writes the main file from the start, so at every moment of a save one of
// the two files is a complete save: while the main file is incomplete it
// fails its CRC and the restore falls back to the backup.
//
// Durability. A process crash loses only what the process had not written;
// a power cut also loses what the device had not been given, and may keep a
// rename without the data of the file renamed. So that at every instant at
// least one complete copy is on the device, a save and its flush go in this
// order (save k, with save k-1 the previous complete one):
//
//   1. Only when the flush of save k-1 has completed (its data and the
//      directory entry naming it are durable) is the main file renamed to
//      the backup name. Until then the main file is not yet on the device,
//      and the backup, which is, must not be replaced: save k then rewrites
//      the main file in place instead, as it does an incomplete one.
//   2. The new main file is created and written, its CRC last, and closed
//      (the cycle thread; the file's bytes reach the system, not the device).
//   3. The flush, on the flusher thread (retain_flusher.cpp): fsync of the
//      main file, then of the directory, which makes the rename of step 1
//      and the creation of step 2 durable. Then save k counts as durable.
//
// A cut before 3 completes finds on the device save k-1, under the main
// name (the rename not yet durable) or under the backup name (the rename
// durable, the new main file empty or partial and failing its CRC). A cut
// after 3 finds save k under the main name. A save whose flush has not
// completed when the next save is due never has its file renamed over the
// backup (step 1), so the backup always holds a durable complete copy while
// the main file may not. The cycle thread never waits for the device.
//
// One thread at a time touches this state: the restore runs inside startPLC
// before the cycle thread exists, the saves on the cycle thread, the cleanup
// inside stopPLC after it has ended. So nothing here takes a lock.
#include "talvane/retain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "application/iec_types.h"
#include "application/shared_cells.h"
#include "platform/export.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/le32.h"
#include "runtime/retain_store.h"
#include "talvane/debug.h"
#include "talvane/runtime.h"

extern "C" {

TALVANE_EXPORT char *PLC_ID = nullptr;
TALVANE_EXPORT RetainInfo retain_info = {0, 0, nullptr, 0, 0};
TALVANE_EXPORT FILE *retain_buffer = nullptr;
TALVANE_EXPORT uint32_t retain_crc = 0;
// `extern` again on the definitions: GCC drops the visibility of a const
// array defined without it.
TALVANE_EXPORT extern const char rb_file[] = "retain_buffer_file";
TALVANE_EXPORT extern const char rb_file_bckp[] = "retain_buffer_file.bak";

}  // extern "C"

namespace {

// The CRC-32 of any bytes followed by their own CRC-32, least significant
// byte first.
constexpr uint32_t kCrcResidue = 0x2144DF1Cu;

// The buffer of the save's stream: large enough that a whole save usually
// reaches the system in one write, at the flush before the close, and given
// to the stream so that it allocates none (nor asks the file's block size
// for one). Only one save stream is open at a time, on the cycle thread.
char save_stream_buffer[65536];

// Only a regular file is ever read or written: a FIFO or a device in its
// place would block the start (an open that waits for a writer, a read that
// never meets the end) or a save on the cycle thread. Such a path counts as
// a file that cannot be opened: invalid at the restore, with its log record;
// "Failed to create retain file" at a save.
// The system's error code of the last open that failed here; 0 when the
// open that failed was a test's replacement, which gives no reason.
int open_error = 0;

FILE *c_open(const char *path, const char *mode) {
    FILE *file = plat_file_open_regular(path, mode);
    if (file == nullptr) open_error = plat_last_error();
    if (file != nullptr && strcmp(mode, "wb+") == 0) {
        std::setvbuf(file, save_stream_buffer, _IOFBF, sizeof save_stream_buffer);
    }
    return file;
}
size_t c_read(void *bytes, size_t size, size_t count, FILE *file) {
    return std::fread(bytes, size, count, file);
}
size_t c_write(const void *bytes, size_t size, size_t count, FILE *file) {
    return std::fwrite(bytes, size, count, file);
}
int c_seek(FILE *file, long offset, int origin) { return std::fseek(file, offset, origin); }
void c_rewind(FILE *file) { std::rewind(file); }
int c_flush(FILE *file) { return std::fflush(file); }
int c_close(FILE *file) { return std::fclose(file); }
int c_at_end(FILE *file) { return std::feof(file); }
int c_rename(const char *from, const char *to) { return plat_file_replace(from, to) ? 0 : -1; }
void *c_alloc(size_t size) { return std::malloc(size); }

// Every file access of the store, through seams (see retain_store.h).
TALVANE_SEAM(open_file, "retain_open", RetainOpen, c_open);
TALVANE_SEAM(read_file, "retain_read", RetainRead, c_read);
TALVANE_SEAM(write_file, "retain_write", RetainWrite, c_write);
TALVANE_SEAM(seek_file, "retain_seek", RetainSeek, c_seek);
TALVANE_SEAM(rewind_file, "retain_rewind", RetainRewind, c_rewind);
TALVANE_SEAM(flush_file, "retain_flush", RetainFlush, c_flush);
TALVANE_SEAM(close_file, "retain_close", RetainClose, c_close);
TALVANE_SEAM(at_end_of_file, "retain_at_end", RetainAtEnd, c_at_end);
TALVANE_SEAM(rename_file, "retain_rename", RetainRename, c_rename);
TALVANE_SEAM(alloc_bytes, "retain_alloc", RetainAlloc, c_alloc);

// The instant at which the last save was started; {0, 0} at load and never
// reset, so the first cycle after the library is loaded saves.
TimeSpec last_save = {0, 0};

// False when the identity bytes could not be allocated. The program's
// identity is then unknown: no file can be proven to be this program's and
// no save may stamp files with a wrong identity, so the restore reports the
// files invalid (the defaults are used and logged) and no save is made; the
// files on disk stay as they are for the next start.
bool identity_known = true;

// True while "retain_buffer_file" is known to hold a complete save of this
// program: it passed the checks of the restore, or the last save wrote every
// byte of it without an error. Only such a file is moved to the backup name
// at the next save. An incomplete main file (one that a crash or a write
// error left behind, which the restore then skipped for the backup) is
// overwritten in place instead, so that the backup, the last complete save,
// survives a second failure in the save that follows.
bool main_file_complete = false;

// Set by any write, seek, flush or close of the current save that failed.
// The save goes on regardless; the file then fails its CRC at the next start.
bool save_failed = false;

// The saves that failed since InitRetain (GetRetainFailures): counted by the
// cycle thread and by the flusher thread, read by the host's.
uint32_t failed_saves = 0;

// The end of what the current save has written so far: where its CRC goes.
long write_end = 0;

// Where the stream of the current save stands, or -1 once unknown (after a
// failed call). The save walk writes at contiguous offsets, so each value
// usually starts where the previous one ended; the seek to it is then left
// out, since on a read-write stream every seek costs a flush and a re-read.
// The bytes written are the same either way.
long write_position = -1;


// The 8 bytes of the header before the identity, as written to the file.
void header_fields(uint8_t out[8]) {
    put_le32(out, retain_info.data_size);
    put_le32(out + 4, retain_info.id_size);
}

void write_bytes(const void *bytes, size_t count) {
    if (count == 0) return;
    if (write_file(bytes, 1, count, retain_buffer) != count) {
        save_failed = true;
        write_position = -1;
    } else if (write_position >= 0) {
        write_position += static_cast<long>(count);
        if (write_position > write_end) write_end = write_position;
    }
}

void seek_to(long offset) {
    if (offset == write_position) return;
    if (seek_file(retain_buffer, offset, SEEK_SET) != 0) {
        save_failed = true;
        write_position = -1;
    } else {
        write_position = offset;
    }
}

long data_position(uint32_t offset) {
    return static_cast<long>(static_cast<uint64_t>(retain_info.data_offset) + offset);
}

}  // namespace

void retain_save_failed() { __atomic_fetch_add(&failed_saves, 1u, __ATOMIC_RELAXED); }

void retain_close_file() {
    if (retain_buffer == nullptr) return;
    close_file(retain_buffer);
    retain_buffer = nullptr;
}

extern "C" {

TALVANE_EXPORT uint32_t GetRetainFailures(void) { return __atomic_load_n(&failed_saves, __ATOMIC_RELAXED); }

TALVANE_EXPORT int CheckFileCRC(FILE *file) {
    if (file == nullptr) return 0;
    uint32_t r = 0;
    uint8_t c = 0;
    while (read_file(&c, 1, 1, file) == 1) r = GenerateCRC32Sum(&c, 1, r);
    // The scan ends at the first byte that could not be read. Unless that is
    // the end of the file, it was a read error, and a file that could not be
    // read to its end counts as invalid whatever the sum so far.
    if (at_end_of_file(file) == 0) return 0;
    return r == kCrcResidue ? 1 : 0;
}

TALVANE_EXPORT int CheckFilehash(void) {
    if (retain_buffer == nullptr) return 0;
    if (retain_info.id_size > 0 && retain_info.id_bytes == nullptr) return 0;
    // A read or seek that fails (a file too short to hold its identity)
    // counts as a difference.
    rewind_file(retain_buffer);
    if (seek_file(retain_buffer, 4, SEEK_SET) != 0) return 0;
    uint8_t raw[4];
    if (read_file(raw, 1, sizeof raw, retain_buffer) != sizeof raw) return 0;
    if (get_le32(raw) != retain_info.id_size) return 0;
    for (uint32_t i = 0; i < retain_info.id_size; ++i) {
        uint8_t stored = 0;
        if (read_file(&stored, 1, 1, retain_buffer) != 1) return 0;
        if (stored != retain_info.id_bytes[i]) return 0;
    }
    return 1;
}

TALVANE_EXPORT void InitRetain(void) {
    // A start without a cleanup since the previous one must not leak the
    // identity of that start.
    CleanupRetain();
    __atomic_store_n(&failed_saves, 0u, __ATOMIC_RELAXED);
    retain_info.data_size = GetRetainSize();
    identity_known = true;

    uint32_t id_size = 0;
    if (PLC_ID != nullptr) id_size = static_cast<uint32_t>(strlen(PLC_ID) / 2);  // an odd last digit is ignored
    auto *id_bytes = static_cast<uint8_t *>(alloc_bytes(id_size));
    if (id_bytes == nullptr && id_size > 0) {
        // The identity cannot be held: see identity_known.
        identity_known = false;
        id_size = 0;
    }
    for (uint32_t i = 0; i < id_size; ++i) {
        // Each pair of digits is read on its own; a pair that is not
        // hexadecimal converts nothing and gives the byte 0.
        unsigned int byte = 0;
        sscanf(PLC_ID + 2 * i, "%02X", &byte);
        id_bytes[i] = static_cast<uint8_t>(byte & 0xFFu);
    }
    retain_info.id_size = id_size;
    retain_info.id_bytes = id_bytes;
    retain_info.data_offset = id_size + 8;

    uint8_t header[8];
    header_fields(header);
    uint32_t crc = GenerateCRC32Sum(header, sizeof header, 0);
    if (id_size > 0) crc = GenerateCRC32Sum(id_bytes, id_size, crc);
    retain_info.header_crc = crc;
}

TALVANE_EXPORT void CleanupRetain(void) {
    free(retain_info.id_bytes);
    retain_info.id_bytes = nullptr;
}

TALVANE_EXPORT int CheckRetainFile(const char *path) {
    if (path == nullptr) return 0;
    retain_buffer = open_file(path, "rb");
    if (retain_buffer == nullptr) return 0;
    if (CheckFileCRC(retain_buffer) == 1 && CheckFilehash() == 1) return 1;  // left open for the restore
    retain_close_file();
    return 0;
}

TALVANE_EXPORT int CheckRetainBuffer(void) {
    retain_close_file();  // none is open at a start; never leak one that is
    main_file_complete = false;
    if (retain_info.data_size == 0) return 1;
    if (!identity_known) return 0;
    if (CheckRetainFile(rb_file) == 1) {
        main_file_complete = true;
        retain_restored_from(rb_file);
        return 1;
    }
    if (CheckRetainFile(rb_file_bckp) == 1) {
        retain_restored_from(rb_file_bckp);
        return 1;
    }
    return 0;
}

TALVANE_EXPORT int RetainSaveNeeded(void) {
    if (retain_info.data_size == 0 || !identity_known) return 0;
    TimeSpec now;
    PLC_GetTime(&now);
    // Field by field in 32-bit arithmetic, then the TIME normalisation. A
    // clock set back gives a negative difference: no save is due until the
    // clock has passed the last save by more than a second again.
    const TimeSpec d = time_sub(now, last_save);
    const double elapsed = d.tv_sec + d.tv_nsec * 1e-9;
    if (elapsed > 1.0 || __atomic_load_n(&PLC_shutdown, __ATOMIC_RELAXED) != 0) {
        last_save = now;
        return 1;
    }
    return 0;
}

TALVANE_EXPORT void InValidateRetainBuffer(void) {
    if (RetainSaveNeeded() == 0) return;
    retain_close_file();  // a save never continues a file left open
    save_failed = false;

    // The rename replaces an existing backup on every system (the Windows C
    // runtime's rename would refuse an existing name, so the platform's
    // replacing rename is used), and the backup always holds the previous
    // complete save. Its result is ignored: there may be no main file yet. A
    // main file not known to be complete is not moved; see
    // main_file_complete. A main file whose flush has not completed is not
    // moved either: the backup is then the durable copy (see Durability
    // above).
    if (main_file_complete && retain_last_save_durable()) rename_file(rb_file, rb_file_bckp);
    main_file_complete = false;

    retain_crc = retain_info.header_crc;
    open_error = 0;
    retain_buffer = open_file(rb_file, "wb+");
    if (retain_buffer == nullptr) {
        // The line a host may look for, then the system's reason for it.
        char why[160] = "";
        if (open_error != 0) plat_error_words(open_error, why, sizeof why);
        fprintf(stderr, "Failed to create retain file : %s%s%s\n", rb_file, why[0] != '\0' ? ": " : "", why);
        retain_save_failed();
        return;
    }
    // Exactly the bytes that header_crc covers, so retain_crc is now the CRC
    // of the file so far.
    write_position = 0;
    write_end = 0;
    uint8_t header[8];
    header_fields(header);
    write_bytes(header, sizeof header);
    write_bytes(retain_info.id_bytes, retain_info.id_size);
}

TALVANE_EXPORT void Retain(uint32_t offset, uint32_t count, void *value) {
    if (retain_buffer == nullptr) return;
    // The CRC follows the calls, so it is the file's only when they come at
    // contiguous, increasing offsets from 0, as the save walk makes them.
    // The value is copied once and the CRC and the file both take the copy:
    // a host may force the variable meanwhile, and a CRC over other bytes
    // than those written would make the save fail its own check.
    seek_to(data_position(offset));
    uint8_t chunk[128];
    const auto *from = static_cast<const uint8_t *>(value);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < sizeof chunk ? count - done : static_cast<uint32_t>(sizeof chunk);
        copy_shared_bytes(chunk, from + done, n);
        retain_crc = GenerateCRC32Sum(chunk, n, retain_crc);
        write_bytes(chunk, n);
        done += n;
    }
}

TALVANE_EXPORT void Remind(uint32_t offset, uint32_t count, void *value) {
    // Only the restore walk calls this, after a valid file was opened; a
    // call without one finds nothing to read. A short read (a file that
    // holds less data than this program retains) fills the value as far as
    // the file reaches.
    if (retain_buffer == nullptr || count == 0) return;
    if (seek_file(retain_buffer, data_position(offset), SEEK_SET) != 0) return;
    read_file(value, 1, count, retain_buffer);
}

TALVANE_EXPORT void ValidateRetainBuffer(void) {
    if (retain_buffer == nullptr) return;
    uint8_t trailer[4];
    put_le32(trailer, retain_crc);
    // The CRC goes at the end of the file. Where the stream already stands
    // there, as after the save walk's contiguous writes, the seek is left
    // out: on a read-write stream it would cost a flush, a size query and a
    // read-back of the bytes just written.
    if (write_position < 0 || write_position != write_end) {
        if (seek_file(retain_buffer, 0, SEEK_END) != 0) {
            save_failed = true;
            write_position = -1;
        }
    }
    write_bytes(trailer, sizeof trailer);
    if (flush_file(retain_buffer) != 0) save_failed = true;
    if (close_file(retain_buffer) != 0) save_failed = true;
    retain_buffer = nullptr;
    write_position = -1;
    main_file_complete = !save_failed;
    if (main_file_complete) {
        retain_save_completed();
    } else {
        retain_save_failed();
    }
}

}  // extern "C"
