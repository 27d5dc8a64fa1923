// The retain restore of a start with arbitrary files: any bytes as
// "retain_buffer_file" and as "retain_buffer_file.bak", any PLC_ID, through
// the real restore (__init_debug, with every variable of the bell retained,
// reading real files). Beyond "no crash, no access out of bounds" the
// harness checks the outcome against its own reading of the format: a file
// is accepted only when its CRC-32 and identity hold, the main file before
// the backup; the values then come from it as far as it reaches, and
// otherwise the defaults stay and the level-1 record is logged, once.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/var_types.h"
#include "platform/seam.h"
#include "runtime/app_interface.h"
#include "runtime/le32.h"
#include "runtime/retain_store.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/log.h"
#include "talvane/retain.h"
#include "support/bell_entries.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kResidue = 0x2144DF1Cu;
const char kRecord[] = "RETAIN memory invalid - defaults used";

using bell::instance_values;

std::string in_work_dir(const char *name);

void write_file(const char *name, const Bytes &bytes) {
    FILE *f = fopen(in_work_dir(name).c_str(), "wb");
    if (f == nullptr) abort();
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    fclose(f);
}

// A file that the restore must accept for the identity `id`.
bool valid(const Bytes &file, const Bytes &id) {
    if (file.empty() || GenerateCRC32Sum(file.data(), static_cast<uint32_t>(file.size()), 0) != kResidue) return false;
    if (file.size() < 8 + id.size()) return false;
    if (get_le32(file.data() + 4) != id.size()) return false;
    return id.empty() || memcmp(file.data() + 8, id.data(), id.size()) == 0;
}

// Arbitrary bytes, and on request the CRC that makes them a well-formed
// file (random bytes almost never carry their own CRC).
Bytes file_from(FuzzedDataProvider &in) {
    const bool seal = in.ConsumeBool();
    std::string text = in.ConsumeRandomLengthString(1024);
    Bytes file(text.begin(), text.end());
    if (seal) {
        const uint32_t crc = GenerateCRC32Sum(file.data(), static_cast<uint32_t>(file.size()), 0);
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
    return file;
}

// The files live in a directory of the process's own, removed at exit. The
// store names them relative to the current directory; the process stays
// where it is (libFuzzer reads the corpus by relative paths too), and the
// store's file seams put the directory in front of each name before the C
// runtime's own operations (the real ones, regular files only) open it.
char work_dir[] = "/tmp/talvane-fuzz-retain-XXXXXX";

std::string in_work_dir(const char *name) { return std::string(work_dir) + "/" + name; }

FILE *open_in_work_dir(const char *path, const char *mode) {
    static const RetainOpen original = talvane::seam_original<RetainOpen>("retain_open");
    return original(in_work_dir(path).c_str(), mode);
}
int rename_in_work_dir(const char *from, const char *to) {
    static const RetainRename original = talvane::seam_original<RetainRename>("retain_rename");
    return original(in_work_dir(from).c_str(), in_work_dir(to).c_str());
}

void clean_up() {
    remove(in_work_dir(rb_file).c_str());
    remove(in_work_dir(rb_file_bckp).c_str());
    rmdir(work_dir);
}

bool set_up() {
    if (mkdtemp(work_dir) == nullptr) abort();
    atexit(clean_up);
    if (!talvane::seam_set<RetainOpen>("retain_open", open_in_work_dir) ||
        !talvane::seam_set<RetainRename>("retain_rename", rename_in_work_dir)) {
        abort();
    }
    PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every entry retained: 226 bytes
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    FuzzedDataProvider in(data, size);
    const bool has_id = in.ConsumeBool();
    std::string id_text = in.ConsumeRandomLengthString(64);
    const bool has_main = in.ConsumeBool();
    const Bytes main_file = file_from(in);
    const bool has_backup = in.ConsumeBool();
    const Bytes backup = file_from(in);

    remove(in_work_dir(rb_file).c_str());
    remove(in_work_dir(rb_file_bckp).c_str());
    if (has_main) write_file(rb_file, main_file);
    if (has_backup) write_file(rb_file_bckp, backup);
    PLC_ID = has_id ? &id_text[0] : nullptr;

    config_init__();
    const Bytes defaults = instance_values();
    const uint32_t records = GetLogCount(LOG_WARNING);
    __init_debug();
    const Bytes restored = instance_values();
    const Bytes id(retain_info.id_bytes, retain_info.id_bytes + retain_info.id_size);
    __cleanup_debug();
    PLC_ID = nullptr;

    const Bytes *source = nullptr;
    if (has_main && valid(main_file, id)) {
        source = &main_file;
    } else if (has_backup && valid(backup, id)) {
        source = &backup;
    }
    if (source == nullptr) {
        if (restored != defaults) abort();  // nothing may be taken from an invalid file
        if (GetLogCount(LOG_WARNING) != records + 1) abort();
        char body[64];
        uint32_t tick, sec, nsec;
        if (GetLogMessage(LOG_WARNING, records, body, sizeof body, &tick, &sec, &nsec) != sizeof kRecord ||
            memcmp(body, kRecord, sizeof kRecord) != 0) {
            abort();
        }
        return 0;
    }
    if (GetLogCount(LOG_WARNING) != records) abort();
    // Each retained byte from the file as far as it reaches, else its default.
    const size_t offset = 8 + id.size();
    for (size_t i = 0; i < restored.size(); ++i) {
        const uint8_t expected = offset + i < source->size() ? (*source)[offset + i] : defaults[i];
        if (restored[i] != expected) abort();
    }
    return 0;
}
