// Retained values against a power cut. A model file system, put in through
// the retain store's file seam, records every operation of the saves and
// their flushes and keeps apart what the device holds: a file's data only as
// far as its last sync, the directory only as far as its last sync. At a cut
// it keeps the synced directory plus any prefix of the directory changes made
// since (a journal commits them in order), every file with its synced data
// (or, when it was truncated since, nothing at all): the worst a journaling
// file system may leave. After a cut at every step of a run of saves the
// restore must give the newest durable save or a newer complete one, and
// never the defaults once a save has been durable.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/app_interface.h"
#include "debugger/var_types.h"
#include "runtime/retain_store.h"
#include "support/bell_entries.h"
#include "support/controlled_clock.h"
#include "support/seams.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kData = 226;

// ---- The model file system ---------------------------------------------------

struct Inode {
    Bytes data;              // what the system holds
    Bytes synced;            // what the device holds
    bool truncated = false;  // truncated since its last sync
};

struct DirChange {
    enum Kind { kCreate, kRename } kind;
    std::string name;  // created, or the target of the rename
    std::string from;  // the rename's source
    int inode = -1;    // created
};

struct Handle {
    int inode;
    long position = 0;
    bool at_end = false;
};

struct ModelFs {
    std::vector<Inode> inodes;
    std::map<std::string, int> dir;         // the names as the system sees them
    std::map<std::string, int> synced_dir;  // the names on the device
    std::vector<DirChange> changes;         // directory changes since its last sync

    static void apply(std::map<std::string, int> &names, const DirChange &c) {
        if (c.kind == DirChange::kCreate) {
            names[c.name] = c.inode;
        } else {
            auto from = names.find(c.from);
            if (from == names.end()) return;
            const int inode = from->second;
            names.erase(from);
            names[c.name] = inode;
        }
    }

    // What a cut keeps: the synced directory with the first `kept` changes
    // since, each file with its synced data, or empty when it was truncated
    // since its sync and `truncation_kept`.
    ModelFs after_cut(size_t kept, bool truncation_kept) const {
        ModelFs cut;
        cut.dir = synced_dir;
        for (size_t i = 0; i < kept; ++i) apply(cut.dir, changes[i]);
        cut.synced_dir = cut.dir;
        for (const Inode &in : inodes) {
            Inode kept_inode;
            kept_inode.data = truncation_kept && in.truncated ? Bytes{} : in.synced;
            kept_inode.synced = kept_inode.data;
            cut.inodes.push_back(kept_inode);
        }
        return cut;
    }
};

// The model in force; the flusher thread and the cycle thread both use it in
// the run with real threads, hence the lock.
ModelFs *fs = nullptr;
std::mutex fs_lock;
std::vector<std::unique_ptr<Handle>> handles;
std::vector<ModelFs> snapshots;  // the model after every operation
bool recording = false;
std::atomic<int> cycle_side_syncs{0};
std::atomic<bool> on_flush_side{false};
std::atomic<int> save_opens{0};  // "wb+" opens

void snapshot() {
    if (recording) snapshots.push_back(*fs);
}

Handle *handle_of(FILE *file) { return reinterpret_cast<Handle *>(file); }

FILE *m_open(const char *path, const char *mode) {
    std::lock_guard<std::mutex> guard(fs_lock);
    auto found = fs->dir.find(path);
    int inode = -1;
    if (strcmp(mode, "rb") == 0) {
        if (found == fs->dir.end()) return nullptr;
        inode = found->second;
    } else {
        ++save_opens;
        if (found != fs->dir.end()) {
            inode = found->second;
            fs->inodes[inode].data.clear();
            fs->inodes[inode].truncated = true;
        } else {
            inode = static_cast<int>(fs->inodes.size());
            fs->inodes.push_back({});
            fs->dir[path] = inode;
            fs->changes.push_back({DirChange::kCreate, path, "", inode});
        }
    }
    handles.push_back(std::make_unique<Handle>(Handle{inode}));
    snapshot();
    return reinterpret_cast<FILE *>(handles.back().get());
}

size_t m_read(void *bytes, size_t size, size_t count, FILE *file) {
    std::lock_guard<std::mutex> guard(fs_lock);
    Handle *h = handle_of(file);
    const Bytes &data = fs->inodes[h->inode].data;
    const size_t wanted = size * count;
    const size_t left = h->position < static_cast<long>(data.size()) ? data.size() - h->position : 0;
    const size_t n = std::min(wanted, left);
    if (n > 0) memcpy(bytes, data.data() + h->position, n);
    h->position += static_cast<long>(n);
    if (n < wanted) h->at_end = true;
    return size == 0 ? 0 : n / size;
}

size_t m_write(const void *bytes, size_t size, size_t count, FILE *file) {
    std::lock_guard<std::mutex> guard(fs_lock);
    Handle *h = handle_of(file);
    Bytes &data = fs->inodes[h->inode].data;
    const size_t n = size * count;
    if (data.size() < h->position + n) data.resize(h->position + n);
    if (n > 0) memcpy(data.data() + h->position, bytes, n);
    h->position += static_cast<long>(n);
    snapshot();
    return count;
}

int m_seek(FILE *file, long offset, int origin) {
    std::lock_guard<std::mutex> guard(fs_lock);
    Handle *h = handle_of(file);
    h->position = origin == SEEK_END ? static_cast<long>(fs->inodes[h->inode].data.size()) + offset : offset;
    h->at_end = false;
    return 0;
}

void m_rewind(FILE *file) { m_seek(file, 0, SEEK_SET); }
int m_flush(FILE *) { return 0; }
int m_close(FILE *) { return 0; }
int m_at_end(FILE *file) { return handle_of(file)->at_end ? 1 : 0; }

int m_rename(const char *from, const char *to) {
    std::lock_guard<std::mutex> guard(fs_lock);
    if (fs->dir.count(from) == 0) return -1;
    DirChange c{DirChange::kRename, to, from, -1};
    ModelFs::apply(fs->dir, c);
    fs->changes.push_back(c);
    snapshot();
    return 0;
}

void *m_alloc(size_t size) { return malloc(size); }

bool m_sync_file(const char *path) {
    if (!on_flush_side.load()) ++cycle_side_syncs;
    std::lock_guard<std::mutex> guard(fs_lock);
    auto found = fs->dir.find(path);
    if (found == fs->dir.end()) return false;
    Inode &in = fs->inodes[found->second];
    in.synced = in.data;
    in.truncated = false;
    snapshot();
    return true;
}

bool m_sync_directory(const char *) {
    if (!on_flush_side.load()) ++cycle_side_syncs;
    std::lock_guard<std::mutex> guard(fs_lock);
    fs->synced_dir = fs->dir;
    fs->changes.clear();
    snapshot();
    return true;
}

void install_model() {
    replace_seam<RetainOpen>("retain_open", m_open);
    replace_seam<RetainRead>("retain_read", m_read);
    replace_seam<RetainWrite>("retain_write", m_write);
    replace_seam<RetainSeek>("retain_seek", m_seek);
    replace_seam<RetainRewind>("retain_rewind", m_rewind);
    replace_seam<RetainFlush>("retain_flush", m_flush);
    replace_seam<RetainClose>("retain_close", m_close);
    replace_seam<RetainAtEnd>("retain_at_end", m_at_end);
    replace_seam<RetainRename>("retain_rename", m_rename);
    replace_seam<RetainAlloc>("retain_alloc", m_alloc);
    replace_seam<RetainSyncFile>("retain_sync_file", m_sync_file);
    replace_seam<RetainSyncDirectory>("retain_sync_directory", m_sync_directory);
}

// ---- Saves and what a restore gives ------------------------------------------------

using bell::instance_values;
using bell::pattern;
using bell::set_instance_values;

// Which save (1, 2, ...) values are, 0 for none of them.
int save_of(const Bytes &values, int saves) {
    for (int s = 1; s <= saves; ++s) {
        if (values == pattern(s)) return s;
    }
    return 0;
}

// The newest save whose file the device holds complete under a synced name,
// 0 for none: the newest durable one.
int newest_durable(const ModelFs &m, int saves) {
    int newest = 0;
    for (const auto &entry : m.synced_dir) {
        const Bytes &f = m.inodes[entry.second].synced;
        if (f.size() != 12 + kData) continue;
        if (GenerateCRC32Sum(f.data(), static_cast<uint32_t>(f.size()), 0) != 0x2144DF1Cu) continue;
        newest = std::max(newest, save_of(Bytes(f.begin() + 8, f.end() - 4), saves));
    }
    return newest;
}

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        fs = &live;
        install_model();
        PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every entry retained
        config_init__();
        defaults_ = instance_values();
        snapshots.clear();
        cycle_side_syncs = 0;
    }
    void TearDown() override {
        recording = false;
        __cleanup_debug();
        retain_set_deferred_flush(false);
        talvane::seam_reset_all();
        fs = nullptr;
    }

    // What a fresh start restores from `m`: a save's number, or 0 for the
    // defaults (-1 for anything else).
    int restore_from(const ModelFs &m) {
        ModelFs after = m;
        ModelFs *running = fs;
        const bool was_recording = recording;
        recording = false;
        fs = &after;
        __cleanup_debug();
        config_init__();
        __init_debug();
        const Bytes values = instance_values();
        fs = running;
        recording = was_recording;
        if (values == defaults_) return 0;
        const int s = save_of(values, saves_);
        return s == 0 ? -1 : s;
    }

    void start() {
        recording = true;
        snapshot();
        __init_debug();
    }
    void save() {
        ++saves_;
        set_instance_values(pattern(saves_));
        clock.advance_ms(1001);
        __publish_debug();
    }
    void flush() {
        on_flush_side = true;
        EXPECT_TRUE(retain_flush_step());
        on_flush_side = false;
        std::lock_guard<std::mutex> guard(fs_lock);
        EXPECT_EQ(newest_durable(*fs, saves_), saves_) << "a completed flush makes the last save durable";
    }

    // Cuts the power after every operation recorded, in every state the
    // device may then be in, and restores.
    void cut_everywhere() {
        recording = false;
        int ever_durable = 0;
        ASSERT_FALSE(snapshots.empty());
        for (size_t at = 0; at < snapshots.size(); ++at) {
            const ModelFs &m = snapshots[at];
            const int durable = newest_durable(m, saves_);
            ever_durable = std::max(ever_durable, durable);
            for (size_t kept = 0; kept <= m.changes.size(); ++kept) {
                for (bool truncation_kept : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "cut after operation " << at << ", " << kept
                                                    << " directory changes kept, truncation "
                                                    << (truncation_kept ? "kept" : "lost"));
                    const int restored = restore_from(m.after_cut(kept, truncation_kept));
                    ASSERT_NE(restored, -1) << "the restore gave values of no save";
                    if (ever_durable > 0) {
                        ASSERT_NE(restored, 0) << "the defaults after a durable save";
                    }
                    ASSERT_GE(restored, durable) << "older than the newest durable save";
                }
            }
        }
    }

    void run_until_stop_and_check_last_save_durable();

    ModelFs live;
    ControlledClock clock;
    Bytes defaults_;
    int saves_ = 0;
};

TEST_F(PowerCut, FlushedLaterThanTheSaves) {
    retain_set_deferred_flush(true);
    start();  // nothing on the device: the defaults
    save();
    flush();
    save();
    flush();
    save();
    save();  // before the flush of the one before: written in place
    save();
    flush();
    save();
    flush();
    flush();  // nothing new to flush
    save();
    PLC_shutdown = 1;  // the last cycle's save
    save();
    PLC_shutdown = 0;
    flush();
    EXPECT_EQ(cycle_side_syncs.load(), 0) << "the saves never wait for the device";
    cut_everywhere();
}

TEST_F(PowerCut, FlushedRightAfterEachSave) {
    start();
    for (int i = 0; i < 4; ++i) {
        save();
        std::lock_guard<std::mutex> guard(fs_lock);
        EXPECT_EQ(newest_durable(*fs, saves_), saves_);
    }
    cut_everywhere();
}

TEST_F(PowerCut, AFileThatThePreviousProcessNeverFlushedIsSyncedBeforeItIsMoved) {
    // The previous process wrote a complete main file and ended before its
    // flush: the system holds it, the device does not.
    Bytes file;
    {
        ModelFs scratch;
        fs = &scratch;
        __init_debug();
        ++saves_;
        set_instance_values(pattern(saves_));
        clock.advance_ms(1001);
        __publish_debug();
        file = scratch.inodes[scratch.dir.at(rb_file)].data;
        __cleanup_debug();
        fs = &live;
    }
    live.inodes.push_back({file, {}, false});
    live.dir[rb_file] = 0;
    live.changes.push_back({DirChange::kCreate, rb_file, "", 0});
    retain_set_deferred_flush(true);
    start();
    EXPECT_EQ(instance_values(), pattern(1));
    {
        std::lock_guard<std::mutex> guard(fs_lock);
        EXPECT_EQ(newest_durable(*fs, saves_), 1) << "the restored file is on the device before a save moves it";
    }
    save();
    save();
    flush();
    cut_everywhere();
}

// The real flusher thread with the real cycle thread: after the stop the
// last cycle's save is on the device, its directory entry too.
void PowerCut::run_until_stop_and_check_last_save_durable() {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    for (int i = 0; i < 3; ++i) {
        const int before = save_opens.load();
        clock.advance_ms(1001);
        while (save_opens.load() == before) std::this_thread::yield();  // the save of this second
    }
    stopPLC();
    const Bytes values = instance_values();
    std::lock_guard<std::mutex> guard(fs_lock);
    ASSERT_EQ(live.dir.count(rb_file), 1u);
    const Inode &main_file = live.inodes[live.dir.at(rb_file)];
    EXPECT_EQ(main_file.synced, main_file.data) << "the last save's data on the device";
    EXPECT_TRUE(live.changes.empty()) << "its directory entry on the device";
    ASSERT_EQ(main_file.synced.size(), 12 + kData);
    EXPECT_EQ(Bytes(main_file.synced.begin() + 8, main_file.synced.end() - 4), values) << "the last cycle's values";
}

TEST_F(PowerCut, TheStopReturnsWithTheLastSaveDurable) { run_until_stop_and_check_last_save_durable(); }

// A wake-up of the flusher can be lost to it: one that finds another pending
// fails, and the flusher may take the pending one without seeing what its
// waker wrote just before. The stop must end all the same and flush the last
// save itself: here no wake-up ever reaches the flusher.
bool wake_lost(TalvaneHandle) { return false; }

TEST_F(PowerCut, TheStopEndsAndFlushesWhenNoWakeUpReachesTheFlusher) {
    ScopedSeam<RetainWake> lost("retain_wake", wake_lost);
    run_until_stop_and_check_last_save_durable();
}

}  // namespace
