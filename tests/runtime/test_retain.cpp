// The retain store with every variable of the bell marked retained (PROGRAM0
// initialised with retain TRUE: 226 bytes): the file a save writes, the
// restore from the main file or the backup, the files it rejects, the
// identity from PLC_ID, the one-second rule, and that a crash at any moment
// of a save loses nothing. Every test works in a temporary directory of its
// own; the file operations go through a seam that can fail or cut them short.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/var_types.h"
#include "runtime/app_interface.h"
#include "runtime/retain_store.h"
#include "support/bell_entries.h"
#include "support/child_process.h"
#include "support/controlled_clock.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/log.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kData = 226;
constexpr uint32_t kResidue = 0x2144DF1Cu;

// ---- Files ------------------------------------------------------------------

bool exists(const std::string &name) { return std::filesystem::exists(name); }

void put_le32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get_le32(const Bytes &in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
}

uint32_t crc_of(const Bytes &b, size_t n) { return GenerateCRC32Sum(b.data(), static_cast<uint32_t>(n), 0); }

// A retain file as a program writes it, with the data size field given apart
// so that a file of another program version can be made too.
Bytes retain_file(const Bytes &id, const Bytes &data, uint32_t data_size_field) {
    Bytes f;
    put_le32(f, data_size_field);
    put_le32(f, static_cast<uint32_t>(id.size()));
    f.insert(f.end(), id.begin(), id.end());
    f.insert(f.end(), data.begin(), data.end());
    put_le32(f, crc_of(f, f.size()));
    return f;
}

Bytes retain_file(const Bytes &id, const Bytes &data) {
    return retain_file(id, data, static_cast<uint32_t>(data.size()));
}

// ---- The instance's values in table order -------------------------------------

using bell::instance_values;
using bell::pattern;  // 226 bytes that differ from the initial values and from every other seed
using bell::set_instance_values;

// The helper program of these tests, built beside this program.
std::string retain_child_program() {
    return (std::filesystem::path(own_program()).parent_path() /
            std::filesystem::path(TALVANE_RETAIN_CHILD).filename())
        .string();
}

Bytes defaults() {
    config_init__();
    return instance_values();
}

// ---- The seam -------------------------------------------------------------------

struct Seam {
    static inline int write_opens = 0;      // "wb+" opens
    static inline int read_opens = 0;       // "rb" opens
    static inline int renames = 0;
    static inline bool fail_write_open = false;
    static inline bool skip_rename = false;
    static inline long write_budget = -1;   // bytes that still reach the file; -1: all
    static inline int short_write_call = -1;  // the write call (from 0) that comes up short
    static inline int write_calls = 0;
    static inline long read_budget = -1;    // bytes readable before a read error; -1: all
    static inline bool fail_alloc = false;

    static FILE *open(const char *path, const char *mode) {
        if (strcmp(mode, "rb") == 0) {
            ++read_opens;
        } else {
            ++write_opens;
            if (fail_write_open) return nullptr;
        }
        return talvane::seam_original<RetainOpen>("retain_open")(path, mode);  // regular files only
    }
    static size_t write(const void *bytes, size_t size, size_t count, FILE *file) {
        size_t n = size * count;
        if (write_calls++ == short_write_call) n /= 2;
        if (write_budget >= 0) {
            n = std::min(n, static_cast<size_t>(write_budget));
            write_budget -= static_cast<long>(n);
        }
        const size_t written = fwrite(bytes, 1, n, file);
        return size == 0 ? 0 : written / size;
    }
    static size_t read(void *bytes, size_t size, size_t count, FILE *file) {
        if (read_budget >= 0) {
            const size_t n = std::min(size * count, static_cast<size_t>(read_budget));
            read_budget -= static_cast<long>(n);
            return fread(bytes, 1, n, file) / size;  // then an error, not the end
        }
        return fread(bytes, size, count, file);
    }
    static int rename(const char *from, const char *to) {
        ++renames;
        if (skip_rename) return -1;
        // The store's own rename, which replaces the backup on every system.
        return talvane::seam_original<RetainRename>("retain_rename")(from, to);
    }
    static void *alloc(size_t size) { return fail_alloc ? nullptr : malloc(size); }

    static void install() {
        replace_seam("retain_open", open);
        replace_seam("retain_write", write);
        replace_seam("retain_read", read);
        replace_seam("retain_rename", rename);
        replace_seam("retain_alloc", alloc);
    }
    static void reset() {
        write_opens = read_opens = renames = write_calls = 0;
        fail_write_open = skip_rename = fail_alloc = false;
        write_budget = read_budget = -1;
        short_write_call = -1;
    }
};

// ---- Fixture --------------------------------------------------------------------

class RetainStore : public ::testing::Test {
protected:
    void SetUp() override {
        Seam::reset();
        Seam::install();
        PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every entry retained
        config_init__();
    }
    void TearDown() override {
        __cleanup_debug();
        talvane::seam_reset_all();
        PLC_ID = nullptr;
    }

    void use_id(const char *id) {
        id_text_ = id;
        PLC_ID = id_text_.data();
    }

    // A save as the scan cycle makes it, more than a second after the last.
    void save() {
        clock.advance_ms(1001);
        __publish_debug();
    }

    // A stop and a new start in this process: initial values, then restore.
    void restart() {
        __cleanup_debug();
        config_init__();
        __init_debug();
    }

    TempDir dir;
    ControlledClock clock;
    std::string id_text_;
};

const Bytes kId = {0x0A, 0x1B};

TEST_F(RetainStore, ASaveWritesHeaderIdentityValuesAndCrc) {
    use_id("0A1b2");
    __init_debug();
    EXPECT_EQ(retain_info.data_size, kData);
    EXPECT_EQ(retain_info.data_offset, 10u);
    set_instance_values(pattern(1));
    save();

    const Bytes file = file_bytes(rb_file);
    ASSERT_EQ(file.size(), 12u + 2u + kData);
    EXPECT_EQ(get_le32(file, 0), kData);
    EXPECT_EQ(get_le32(file, 4), 2u);
    EXPECT_EQ(file[8], 0x0A);
    EXPECT_EQ(file[9], 0x1B);
    EXPECT_EQ(Bytes(file.begin() + 10, file.end() - 4), pattern(1)) << "the values in table order";
    EXPECT_EQ(get_le32(file, file.size() - 4), crc_of(file, file.size() - 4));
    EXPECT_EQ(crc_of(file, file.size()), kResidue);
    EXPECT_EQ(retain_info.header_crc, crc_of(file, 10));
    EXPECT_EQ(retain_buffer, nullptr) << "no file stays open between cycles";
    EXPECT_EQ(file, retain_file(kId, pattern(1)));
}

TEST_F(RetainStore, TheSecondSaveMovesTheFirstToTheBackup) {
    __init_debug();
    set_instance_values(pattern(1));
    save();
    set_instance_values(pattern(2));
    save();
    EXPECT_EQ(file_bytes(rb_file), retain_file({}, pattern(2)));
    EXPECT_EQ(file_bytes(rb_file_bckp), retain_file({}, pattern(1)));
    set_instance_values(pattern(3));
    save();
    EXPECT_EQ(file_bytes(rb_file_bckp), retain_file({}, pattern(2))) << "the rename replaces the backup";
}

struct IdCase {
    const char *plc_id;
    Bytes bytes;
};

TEST_F(RetainStore, IdentityBytesComeFromPairsOfHexDigits) {
    const std::string long_id(300, 'a');
    const std::vector<IdCase> cases = {
        {nullptr, {}},
        {"", {}},
        {"F", {}},                          // a last odd digit is ignored
        {"0A1b2", {0x0A, 0x1B}},
        {"ffFF00", {0xFF, 0xFF, 0x00}},
        {"zz12", {0x00, 0x12}},             // not hexadecimal: the byte is 0
        {"1G2H", {0x01, 0x02}},             // one digit converts, the other ends the pair
        {long_id.c_str(), Bytes(150, 0xAA)},
    };
    for (const IdCase &c : cases) {
        SCOPED_TRACE(c.plc_id == nullptr ? "NULL" : c.plc_id);
        PLC_ID = const_cast<char *>(c.plc_id);
        InitRetain();
        ASSERT_EQ(retain_info.id_size, c.bytes.size());
        EXPECT_EQ(retain_info.data_offset, c.bytes.size() + 8);
        EXPECT_EQ(Bytes(retain_info.id_bytes, retain_info.id_bytes + retain_info.id_size), c.bytes);
        Bytes header;
        put_le32(header, kData);
        put_le32(header, static_cast<uint32_t>(c.bytes.size()));
        header.insert(header.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(retain_info.header_crc, crc_of(header, header.size()));
        CleanupRetain();
    }
    CleanupRetain();  // a repeated cleanup frees nothing
    EXPECT_EQ(retain_info.id_bytes, nullptr);
}

// ---- Restore ------------------------------------------------------------------

TEST_F(RetainStore, ValuesForcedBeforeASaveComeBackInAFreshProcess) {
    use_id("C0FFEE");
    __init_debug();
    // Forced values hold against the application, so they are what is saved.
    TimeSpec slow_off = {7, 250000000};
    uint8_t on = 1;
    int8_t mode = 2;
    RegisterDebugVariable(bell::kSlowOff, &slow_off);
    RegisterDebugVariable(bell::kRingRequest, &on);
    RegisterDebugVariable(bell::kOffTmr1Mode, &mode);
    RegisterDebugVariable(bell::kBellSound, &on);
    clock.cycles(60);                      // 1.2 s of scan cycles
    PLC_shutdown = 1;                      // the last cycle saves
    clock.cycle();
    PLC_shutdown = 0;
    const Bytes saved = instance_values();
    const Bytes file = file_bytes(rb_file);
    ASSERT_EQ(file.size(), 12u + 3u + kData);
    ASSERT_EQ(Bytes(file.begin() + 11, file.end() - 4), saved) << "the last cycle's values";

    // A fresh process restores from this directory (tests/runtime/retain_child.cpp);
    // status 0: from a valid file, without a warning.
    const std::string program = retain_child_program();
    ChildProcess child = start_child(program, {"restore", dir.path().string()}, {});
    ASSERT_TRUE(child.started()) << program;
    ASSERT_EQ(wait_child(&child), 0) << "the child's exit status";

    const Bytes restored = file_bytes("restored.bin");
    EXPECT_EQ(restored, saved);
    ASSERT_EQ(restored.size(), kData);
    int32_t sec = 0;
    memcpy(&sec, restored.data() + bell::value_offset(bell::kSlowOff), 4);  // SLOW_OFF's tv_sec
    EXPECT_EQ(sec, 7);
}

// ---- A process killed while it saves ---------------------------------------------

// The process is ended at once (SIGKILL; TerminateProcess on Windows) at
// varying moments of its saves; the next start always restores the values
// of one complete save, never a mixture and never the defaults.
TEST_F(RetainStore, AProcessKilledWhileSavingLeavesACompleteSave) {
    use_id("C0FFEE");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (const char *name : {rb_file, rb_file_bckp, "ready"}) std::filesystem::remove(name);
        // The saver (tests/runtime/retain_child.cpp): saves without pause, each save
        // with the values of another pattern(), until it is killed; "ready"
        // appears once two saves are complete.
        ChildProcess child = start_child(retain_child_program(), {"save", dir.path().string()}, {});
        ASSERT_TRUE(child.started());
        for (int waited = 0; !exists("ready") && waited < 60000; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(exists("ready")) << "the child did not save";
        // A different moment of the save cycle in every round.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 11 * round));
        kill_child(&child);
        wait_child(&child);
        restart();
        const Bytes values = instance_values();
        bool complete_save = false;
        for (int seed = 1; seed <= 250 && !complete_save; ++seed) {
            complete_save = values == pattern(static_cast<uint8_t>(seed));
        }
        EXPECT_TRUE(complete_save) << "the restored values are those of no save";
    }
}

struct RestoreCase {
    const char *name;
    bool main_valid;
    bool backup_valid;
    int expected;  // 1: main's values, 2: the backup's, 0: the defaults
};

TEST_F(RetainStore, RestoresFromTheMainFileElseTheBackup) {
    const Bytes main_file = retain_file({}, pattern(1));
    const Bytes backup = retain_file({}, pattern(2));
    Bytes broken = main_file;
    broken[20] ^= 0x40;
    const std::vector<RestoreCase> cases = {
        {"both valid", true, true, 1},
        {"main invalid", false, true, 2},
        {"main valid, backup invalid", true, false, 1},
    };
    for (const RestoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        write_file_bytes(rb_file, c.main_valid ? main_file : broken);
        write_file_bytes(rb_file_bckp, c.backup_valid ? backup : broken);
        restart();
        EXPECT_EQ(instance_values(), c.expected == 1 ? pattern(1) : pattern(2));
        EXPECT_EQ(retain_buffer, nullptr);
    }
    std::filesystem::remove(rb_file);
    write_file_bytes(rb_file_bckp, backup);
    restart();
    EXPECT_EQ(instance_values(), pattern(2)) << "no main file: the backup";
}

TEST_F(RetainStore, BothFilesInvalidKeepsDefaultsAndLogsOnce) {
    Bytes broken = retain_file({}, pattern(1));
    broken.back() ^= 0x01;
    write_file_bytes(rb_file, broken);
    write_file_bytes(rb_file_bckp, Bytes{});
    const Bytes initial = defaults();
    __init_debug();
    EXPECT_EQ(instance_values(), initial);

    EXPECT_EQ(GetLogCount(LOG_WARNING), 1u);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL), 0u);
    EXPECT_EQ(GetLogCount(LOG_INFO), 0u);
    EXPECT_EQ(GetLogCount(LOG_DEBUG), 0u);
    char body[64] = {};
    uint32_t tick = 0, sec = 0, nsec = 0;
    ASSERT_EQ(GetLogMessage(LOG_WARNING, 0, body, sizeof body, &tick, &sec, &nsec), 38u);
    EXPECT_EQ(std::string(body, 38), std::string("RETAIN memory invalid - defaults used\0", 38));
}

struct RejectCase {
    const char *name;
    Bytes file;
};

TEST_F(RetainStore, RejectsFilesThatFailTheirChecks) {
    use_id("0A1b");
    const Bytes good = retain_file(kId, pattern(1));
    auto with = [&](size_t at, uint8_t x) {
        Bytes f = good;
        f[at] ^= x;
        return f;
    };
    const std::vector<RejectCase> cases = {
        {"zero length", {}},
        {"header only", Bytes(good.begin(), good.begin() + 8)},
        {"truncated by one byte", Bytes(good.begin(), good.end() - 1)},
        {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"a value changed", with(100, 0x01)},
        {"the CRC changed", with(good.size() - 1, 0x80)},
        {"one byte too many", [&] { Bytes f = good; f.push_back(0); return f; }()},
        {"another identity, right CRC", retain_file({0x0A, 0x1C}, pattern(1))},
        {"a longer identity, right CRC", retain_file({0x0A, 0x1B, 0x00}, pattern(1))},
        {"no identity, right CRC", retain_file({}, pattern(1))},
        {"identity size past the end, right CRC", [] {
             Bytes f;
             put_le32(f, kData);
             put_le32(f, 0xFFFFFFFFu);
             put_le32(f, crc_of(f, f.size()));
             return f;
         }()},
    };
    InitRetain();
    for (const RejectCase &c : cases) {
        SCOPED_TRACE(c.name);
        write_file_bytes(rb_file, c.file);
        EXPECT_EQ(CheckRetainFile(rb_file), 0);
        EXPECT_EQ(retain_buffer, nullptr) << "nothing stays open";
        EXPECT_EQ(CheckRetainBuffer(), 0) << "and there is no backup";
    }
    write_file_bytes(rb_file, good);
    EXPECT_EQ(CheckRetainBuffer(), 1);
    retain_close_file();
}

TEST_F(RetainStore, AcceptsAnyDataSizeFieldAndReadsAsFarAsTheFileReaches) {
    const Bytes initial = defaults();
    // A program that retained 10 bytes: offsets 10..13 of the data hold its CRC.
    const Bytes values = pattern(5);
    const Bytes short_data(values.begin(), values.begin() + 10);
    const Bytes file = retain_file({}, short_data, 10);
    write_file_bytes(rb_file, file);
    __init_debug();
    const Bytes restored = instance_values();
    EXPECT_EQ(Bytes(restored.begin(), restored.begin() + 10), short_data);
    EXPECT_EQ(Bytes(restored.begin() + 10, restored.begin() + 14), Bytes(file.end() - 4, file.end()));
    EXPECT_EQ(Bytes(restored.begin() + 14, restored.end()), Bytes(initial.begin() + 14, initial.end()))
        << "values past the end of the file keep their initial values";

    // One that retained more: the first 226 bytes are this program's.
    Bytes long_data = pattern(6);
    long_data.resize(300, 0x77);
    write_file_bytes(rb_file, retain_file({}, long_data, 300));
    restart();
    EXPECT_EQ(instance_values(), pattern(6));
}

TEST_F(RetainStore, AnyFileContentIsRejectedWithoutHarm) {
    std::mt19937 random(12345);
    InitRetain();
    for (int round = 0; round < 300; ++round) {
        Bytes f(random() % 64 + (round % 3 == 0 ? 240 : 0));
        for (uint8_t &b : f) b = static_cast<uint8_t>(random());
        if (f.size() >= 8 && round % 2 == 0) {  // a plausible header
            f[4] = static_cast<uint8_t>(round);
            f[5] = f[6] = f[7] = 0;
        }
        write_file_bytes(rb_file, f);
        EXPECT_EQ(CheckRetainBuffer(), 0) << "round " << round;
    }
}

// ---- Failures -------------------------------------------------------------------

TEST_F(RetainStore, AFileThatCannotBeCreatedIsReportedAndTheBackupKept) {
    __init_debug();
    set_instance_values(pattern(1));
    save();
    restart();  // the main file is now known complete
    set_instance_values(pattern(2));
    Seam::fail_write_open = true;
    const uint32_t failures = GetRetainFailures();
    testing::internal::CaptureStderr();
    save();
    // A replaced open gives the system no reason to tell.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create retain file : retain_buffer_file\n");
    EXPECT_EQ(GetRetainFailures(), failures + 1);
    EXPECT_FALSE(exists(rb_file));
    EXPECT_EQ(file_bytes(rb_file_bckp), retain_file({}, pattern(1)));

    testing::internal::CaptureStderr();
    clock.advance_ms(500);
    __publish_debug();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the next attempt comes a second later";

    Seam::fail_write_open = false;
    restart();
    EXPECT_EQ(instance_values(), pattern(1));
}

TEST_F(RetainStore, AShortWriteLeavesTheBackupInForce) {
    __init_debug();
    set_instance_values(pattern(1));
    save();
    set_instance_values(pattern(2));
    Seam::write_calls = 0;
    Seam::short_write_call = 5;  // one of the values
    save();
    Seam::short_write_call = -1;
    EXPECT_EQ(file_bytes(rb_file_bckp), retain_file({}, pattern(1)));

    // The broken main file is not moved over the backup by the next save,
    // so a crash in that save still finds the last complete one.
    set_instance_values(pattern(3));
    Seam::write_budget = 30;  // the process dies 30 bytes into the save
    save();
    Seam::write_budget = -1;
    EXPECT_EQ(file_bytes(rb_file_bckp), retain_file({}, pattern(1)));
    restart();
    EXPECT_EQ(instance_values(), pattern(1));
}

TEST_F(RetainStore, IdentityThatCannotBeAllocatedTouchesNoFile) {
    use_id("0A1b");
    const Bytes good = retain_file(kId, pattern(1));
    write_file_bytes(rb_file, good);
    write_file_bytes(rb_file_bckp, good);
    Seam::fail_alloc = true;
    const Bytes initial = defaults();
    __init_debug();
    EXPECT_EQ(retain_info.id_bytes, nullptr);
    EXPECT_EQ(instance_values(), initial) << "no file can be proven to be this program's";
    EXPECT_EQ(GetLogCount(LOG_WARNING), 1u);
    EXPECT_EQ(RetainSaveNeeded(), 0);
    clock.cycles(100);
    PLC_shutdown = 1;
    clock.cycle();
    PLC_shutdown = 0;
    EXPECT_EQ(Seam::write_opens, 0);
    EXPECT_EQ(Seam::renames, 0);
    EXPECT_EQ(file_bytes(rb_file), good);
    EXPECT_EQ(file_bytes(rb_file_bckp), good);
    EXPECT_EQ(CheckFilehash(), 0);
}

// A main file that is not a regular file is never read (a FIFO's open would
// wait for a writer, /dev/zero never ends): it counts as invalid, so the
// backup is restored or, without one, the defaults are kept with the log
// record. A save then cannot create the main file either, says so, and
// leaves the backup alone.
struct OddFileCase {
    const char *name;
    void (*make)(const char *path);
};

const OddFileCase kOddFiles[] = {
#ifndef _WIN32
    {"a FIFO", [](const char *path) { ASSERT_EQ(mkfifo(path, 0600), 0); }},
    {"a link to /dev/zero", [](const char *path) { ASSERT_EQ(symlink("/dev/zero", path), 0); }},
#endif
    {"a directory", [](const char *path) { ASSERT_TRUE(std::filesystem::create_directory(path)); }},
};

TEST_F(RetainStore, OnlyARegularFileIsRead) {
    for (const OddFileCase &c : kOddFiles) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(rb_file);
        std::filesystem::remove_all(rb_file_bckp);
        c.make(rb_file);
        const Bytes initial = defaults();
        const uint32_t warnings = GetLogCount(LOG_WARNING);
        __init_debug();
        EXPECT_EQ(instance_values(), initial);
        EXPECT_EQ(GetLogCount(LOG_WARNING), warnings + 1) << "the defaults are logged";

        write_file_bytes(rb_file_bckp, retain_file({}, pattern(1)));
        restart();
        EXPECT_EQ(instance_values(), pattern(1)) << "the backup is restored";

        set_instance_values(pattern(2));
        const uint32_t failures = GetRetainFailures();
        testing::internal::CaptureStderr();
        save();
        // The line, then the system's reason.
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "Failed to create retain file : retain_buffer_file: ";
        EXPECT_EQ(said.compare(0, line.size(), line), 0) << said;
        EXPECT_GT(said.size(), line.size() + 1) << said;
        EXPECT_EQ(said.back(), '\n');
#ifndef _WIN32
        if (std::string(c.name) == "a directory") {
            EXPECT_EQ(said, line + "Is a directory\n");
        }
#endif
        EXPECT_EQ(GetRetainFailures(), failures + 1);
        EXPECT_EQ(file_bytes(rb_file_bckp), retain_file({}, pattern(1)));
        __cleanup_debug();
    }
}

TEST_F(RetainStore, AReadErrorMakesTheFileInvalid) {
    const Bytes good = retain_file({}, pattern(1));
    Bytes longer = good;
    longer.resize(good.size() + 16, 0);
    write_file_bytes(rb_file, longer);
    InitRetain();
    // The read fails right after the bytes of a valid file: the sum so far
    // is the residue, but the scan did not reach the end.
    FILE *f = fopen(rb_file, "rb");
    ASSERT_NE(f, nullptr);
    Seam::read_budget = static_cast<long>(good.size());
    EXPECT_EQ(CheckFileCRC(f), 0);
    fclose(f);
    Seam::read_budget = -1;

    write_file_bytes(rb_file, good);
    write_file_bytes(rb_file_bckp, retain_file({}, pattern(2)));
    Seam::read_budget = 50;  // the main file cannot be read
    EXPECT_EQ(CheckRetainFile(rb_file), 0);
    Seam::read_budget = -1;
    f = fopen(rb_file, "rb");
    EXPECT_EQ(CheckFileCRC(f), 1);
    fclose(f);
    EXPECT_EQ(CheckFileCRC(nullptr), 0);
}

// ---- When a save is due -----------------------------------------------------------

TEST_F(RetainStore, ASaveIsDueOnlyMoreThanASecondAfterTheLast) {
    __init_debug();
    clock.set_ms(5000000);
    EXPECT_EQ(RetainSaveNeeded(), 1) << "the first call after load";
    clock.advance_ms(1000);
    EXPECT_EQ(RetainSaveNeeded(), 0) << "exactly 1.0 s";
    clock.advance_ms(1);
    EXPECT_EQ(RetainSaveNeeded(), 1) << "1.001 s";
    const int64_t last = clock.ms();

    clock.set_ms(last - 10000);  // the wall clock set back
    EXPECT_EQ(RetainSaveNeeded(), 0);
    clock.set_ms(last + 1000);
    EXPECT_EQ(RetainSaveNeeded(), 0);
    clock.set_ms(last + 1001);
    EXPECT_EQ(RetainSaveNeeded(), 1);

    PLC_shutdown = 1;
    EXPECT_EQ(RetainSaveNeeded(), 1) << "the last cycle always saves";
    EXPECT_EQ(RetainSaveNeeded(), 1);
    PLC_shutdown = 0;
    EXPECT_EQ(RetainSaveNeeded(), 0);
}

TEST_F(RetainStore, ScanCyclesSaveOncePerSecondAndAtShutdown) {
    __init_debug();
    clock.cycles(175);  // 3.5 s of 20 ms cycles
    EXPECT_EQ(Seam::write_opens, 4) << "at 0.02 s, 1.04 s, 2.06 s and 3.08 s";
    PLC_shutdown = 1;
    clock.cycle();
    PLC_shutdown = 0;
    EXPECT_EQ(Seam::write_opens, 5);
    EXPECT_EQ(crc_of(file_bytes(rb_file), 12 + kData), kResidue);
}

TEST(RetainAsCompiled, NothingRetainedTouchesNoFile) {
    TempDir dir;
    ControlledClock clock;
    Seam::reset();
    Seam::install();
    const Bytes main_bytes = {1, 2, 3}, backup_bytes = {4, 5, 6};
    write_file_bytes(rb_file, main_bytes);
    write_file_bytes(rb_file_bckp, backup_bytes);
    const auto main_time = std::filesystem::last_write_time(rb_file);

    config_init__();
    __init_debug();
    EXPECT_EQ(retain_info.data_size, 0u);
    EXPECT_EQ(CheckRetainBuffer(), 1);
    clock.cycles(200);
    PLC_shutdown = 1;
    clock.cycle();
    PLC_shutdown = 0;
    __cleanup_debug();

    EXPECT_EQ(Seam::read_opens + Seam::write_opens + Seam::renames, 0);
    EXPECT_EQ(file_bytes(rb_file), main_bytes);
    EXPECT_EQ(file_bytes(rb_file_bckp), backup_bytes);
    EXPECT_EQ(std::filesystem::last_write_time(rb_file), main_time);
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{rb_file, rb_file_bckp}));
    for (uint8_t level = 0; level < LOG_LEVEL_COUNT; ++level) EXPECT_EQ(GetLogCount(level), 0u);
    talvane::seam_reset_all();
}

// ---- A crash at any moment of a save ------------------------------------------------

// Where the process dies during a save: before the rename, between the rename
// and the open, or after `bytes` bytes of the new file have reached the disk.
struct CrashPoint {
    enum Kind { kBeforeRename, kBeforeOpen, kAfterBytes } kind;
    long bytes;
};

std::vector<CrashPoint> crash_points(size_t file_size) {
    std::vector<CrashPoint> points = {{CrashPoint::kBeforeRename, 0}, {CrashPoint::kBeforeOpen, 0}};
    for (size_t n = 0; n <= file_size; ++n) points.push_back({CrashPoint::kAfterBytes, static_cast<long>(n)});
    return points;
}

class RetainCrash : public RetainStore {
protected:
    // A save that dies at `point`: what reaches the disk is what a real crash
    // leaves, since the save writes the file front to back.
    void crashing_save(const CrashPoint &point) {
        testing::internal::CaptureStderr();
        Seam::skip_rename = point.kind == CrashPoint::kBeforeRename;
        Seam::fail_write_open = point.kind != CrashPoint::kAfterBytes;
        Seam::write_budget = point.bytes;
        save();
        Seam::reset();
        testing::internal::GetCapturedStderr();
    }
};

TEST_F(RetainCrash, ACrashAtAnyPointRestoresTheNewOrThePreviousSave) {
    use_id("0A1b2");
    __init_debug();
    set_instance_values(pattern(1));
    save();
    set_instance_values(pattern(2));
    save();
    const Bytes older = file_bytes(rb_file_bckp);
    const Bytes previous = file_bytes(rb_file);
    const size_t size = retain_file(kId, pattern(3)).size();

    for (const CrashPoint &point : crash_points(size)) {
        SCOPED_TRACE(testing::Message() << "crash kind " << point.kind << " after " << point.bytes << " bytes");
        write_file_bytes(rb_file, previous);
        write_file_bytes(rb_file_bckp, older);
        restart();
        ASSERT_EQ(instance_values(), pattern(2));
        set_instance_values(pattern(3));
        crashing_save(point);
        restart();  // the process that starts after the crash
        const bool complete = point.kind == CrashPoint::kAfterBytes && point.bytes == static_cast<long>(size);
        EXPECT_EQ(instance_values(), complete ? pattern(3) : pattern(2));
    }
}

TEST_F(RetainCrash, ASecondCrashInTheSaveAfterARecoveryStillRestoresTheLastCompleteSave) {
    use_id("0A1b2");
    __init_debug();
    set_instance_values(pattern(1));
    save();
    const Bytes complete_save = file_bytes(rb_file);
    const Bytes interrupted = retain_file(kId, pattern(2));
    const Bytes first_crash(interrupted.begin(), interrupted.begin() + 100);
    const size_t size = complete_save.size();

    for (const CrashPoint &point : crash_points(size)) {
        SCOPED_TRACE(testing::Message() << "crash kind " << point.kind << " after " << point.bytes << " bytes");
        // What the first crash left: a partial main file, the backup complete.
        write_file_bytes(rb_file, first_crash);
        write_file_bytes(rb_file_bckp, complete_save);
        restart();
        ASSERT_EQ(instance_values(), pattern(1)) << "recovered from the backup";
        set_instance_values(pattern(4));
        crashing_save(point);
        restart();
        const bool complete = point.kind == CrashPoint::kAfterBytes && point.bytes == static_cast<long>(size);
        EXPECT_EQ(instance_values(), complete ? pattern(4) : pattern(1));
    }
}

}  // namespace
