// The process image and the write exchange (see exchange.h for the design).
#include "host/modbus/exchange.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace host {
namespace modbus {

namespace {

struct Batch {
    uint64_t number = 0;
    std::vector<VariableWrite> writes;
};

// A write's force, held by the exchange until a cycle ran with it.
struct Held {
    bool held = false;
    uint64_t release_after = 0;  // released with the first trace of a later tick
    uint8_t value[8] = {};
};

}  // namespace

// One run's image and write queue.
struct Exchange {
    const Map *map = nullptr;
    const NameTable *table = nullptr;
    ExchangeApi api;
    std::vector<size_t> sample_offset;       // per mapped variable
    std::vector<uint32_t> walk_position;     // per table entry: its place in the library's walk, or -1
    std::vector<size_t> walked_entry;        // per place in the walk: the table entry
    uint64_t wrap = uint64_t{1} << 32;
    // The image, triple-buffered: the debugger thread fills `back` and
    // swaps it with `middle`; the server takes `middle` as its `front` when
    // a fresh one is there. Neither ever waits for the other, and the server
    // reads a front that no one writes.
    std::vector<uint8_t> buffers[3];
    uint32_t back = 0;                       // the debugger thread's
    uint32_t front = 1;                      // the server thread's
    std::atomic<uint32_t> middle{2};         // an index, | kFresh once filled and not yet taken
    std::atomic<bool> has_image{false};
    TalvaneLock lock;                        // guards what follows, up to `held`
    std::vector<Batch> pending;
    uint64_t next_batch = 1;
    // Batches carried out, waiting for the trace of a cycle that ran with them.
    std::vector<std::pair<uint64_t, uint64_t>> carried;  // (batch, its tick)
    uint64_t visible = 0;                    // every batch up to this one shows in the image
    ExchangeFigures figures;
    // The debugger thread's own.
    std::vector<Held> held;                  // per mapped variable
    bool ready = false;
};

namespace {

constexpr uint32_t kFresh = 4;
std::atomic<uint32_t> write_barrier{0};  // see apply; a barrier, not state: one serves every exchange

// The library's walk (__for_each_variable_do) passes no context to its
// callback, so the walk's state is the module's: set up just before each
// walk, used only on the debugger thread, within the debug section, which
// no other walk of this process enters at the same time.
struct Walk {
    void *(*unpack_var)(const VarDescriptor *descriptor, void **storage, uint8_t *flags) = nullptr;
    std::vector<uint8_t> flags;
    std::vector<void *> values;
};
Walk walk;

void walk_one(const VarDescriptor *descriptor) {
    void *storage = nullptr;
    uint8_t flags = 0;
    void *value = walk.unpack_var(descriptor, &storage, &flags);
    walk.flags.push_back(flags);
    walk.values.push_back(value);
}

// A value's bytes out of a cell that the cycle thread may read meanwhile
// (a forced cell, which nothing else writes while the section is held).
void copy_from_cell(uint8_t *to, const void *cell, uint32_t size) {
    const uint8_t *from = static_cast<const uint8_t *>(cell);
    for (uint32_t k = 0; k < size; ++k) to[k] = __atomic_load_n(from + k, __ATOMIC_RELAXED);
}

uint32_t index_of(const Exchange &x, size_t entry) { return x.table->entries[entry].index; }

// Releases the held forces due at `tick` (within the debug section, after
// the walk).
void release_due(Exchange &x, uint64_t tick) {
    const NameTable &table = *x.table;
    std::vector<bool> releasing(x.map->variables.size(), false);
    bool any_release = false;
    for (size_t v = 0; v < x.held.size(); ++v) {
        if (x.held[v].held && tick > x.held[v].release_after) releasing[v] = any_release = true;
    }
    if (any_release) {
        // Only all marks can be cleared at once: every traced variable is
        // registered again, each forced one with its value as the cell holds
        // it, but for the releases. A released variable whose cell no longer
        // holds the written value was forced again by someone else since,
        // and stays forced.
        std::vector<int64_t> releasing_at(table.entries.size(), -1);
        for (size_t v = 0; v < releasing.size(); ++v) {
            if (releasing[v]) releasing_at[x.map->variables[v].entry] = static_cast<int64_t>(v);
        }
        std::vector<std::vector<uint8_t>> forced(walk.flags.size());
        for (size_t w = 0; w < walk.flags.size(); ++w) {
            if ((walk.flags[w] & FORCE_FLAG) == 0 || walk.values[w] == nullptr) continue;
            const VarEntry &e = table.entries[x.walked_entry[w]];
            forced[w].resize(e.size);
            copy_from_cell(forced[w].data(), walk.values[w], e.size);
            const int64_t v = releasing_at[x.walked_entry[w]];
            if (v >= 0 && memcmp(forced[w].data(), x.held[static_cast<size_t>(v)].value, e.size) == 0) {
                forced[w].clear();
            }
        }
        x.api.reset_debug_variables();
        for (size_t w = 0; w < walk.flags.size(); ++w) {
            if ((walk.flags[w] & DEBUG_FLAG) == 0) continue;
            x.api.register_debug_variable(index_of(x, x.walked_entry[w]), forced[w].empty() ? nullptr : forced[w].data());
            if (forced[w].empty()) walk.flags[w] = static_cast<uint8_t>(walk.flags[w] & ~FORCE_FLAG);
        }
        for (size_t v = 0; v < releasing.size(); ++v) {
            if (releasing[v]) x.held[v].held = false;
        }
    }
}

// Releases the held forces due at `tick`, then carries out `batches`; all
// within one debug section. Returns __tick as read after the last write.
uint32_t apply(Exchange &x, uint64_t tick, const std::vector<Batch> &batches, uint64_t *values, uint64_t *held_back) {
    x.api.suspend_debug(0);
    walk.unpack_var = x.api.unpack_var;
    walk.flags.clear();
    walk.values.clear();
    x.api.for_each_variable(walk_one);
    const bool walk_ok = walk.flags.size() == x.walked_entry.size();

    if (walk_ok) release_due(x, tick);
    for (const Batch &batch : batches) {
        for (const VariableWrite &w : batch.writes) {
            const MappedVariable &mv = x.map->variables[w.variable];
            const uint32_t place = x.walk_position[mv.entry];
            // Only a traced variable may be registered, or the traces'
            // layout would change.
            if (!walk_ok || place == UINT32_MAX || (walk.flags[place] & DEBUG_FLAG) == 0) {
                ++*held_back;
                continue;
            }
            // Forcing wins over a client's write. A variable this exchange
            // holds forced is its own, unless its cell holds another value
            // than the one written: then someone forced it since.
            Held &h = x.held[w.variable];
            if ((walk.flags[place] & FORCE_FLAG) != 0 && h.held && walk.values[place] != nullptr) {
                uint8_t now[8];
                copy_from_cell(now, walk.values[place], mv.size);
                if (memcmp(now, h.value, mv.size) != 0) h.held = false;
            }
            if ((walk.flags[place] & FORCE_FLAG) != 0 && !h.held) {
                ++*held_back;
                continue;
            }
            uint8_t value[8];
            memcpy(value, w.bytes, mv.size);
            x.api.register_debug_variable(index_of(x, mv.entry), value);
            walk.flags[place] |= FORCE_FLAG;
            h.held = true;
            memcpy(h.value, w.bytes, mv.size);
            ++*values;
        }
    }
    // Whether a run began before the writes were all in place: the tick
    // moves before every run, whose start is a sequentially consistent
    // read-modify-write. A sequentially consistent read-modify-write here
    // (a full barrier on every target: a locked instruction) keeps the read
    // of the tick from moving ahead of the writes of the values. (A fence
    // would say the same, but ThreadSanitizer does not model fences.)
    write_barrier.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t after = __atomic_load_n(x.api.tick, __ATOMIC_SEQ_CST);
    x.api.resume_debug();
    return after;
}

}  // namespace

Exchange *exchange_init(const Map &map, const NameTable &table, const TraceLayout &layout, const ExchangeApi &api) {
    std::unique_ptr<Exchange> made = std::make_unique<Exchange>();
    Exchange &x = *made;
    x.map = &map;
    x.table = &table;
    x.api = api;
    x.wrap = api.greatest_tick_count != 0 ? api.greatest_tick_count : uint64_t{1} << 32;
    x.sample_offset.assign(map.variables.size(), SIZE_MAX);
    for (size_t v = 0; v < map.variables.size(); ++v) {
        for (const TraceField &field : layout.fields) {
            if (field.entry == map.variables[v].entry) x.sample_offset[v] = field.offset;
        }
        if (x.sample_offset[v] == SIZE_MAX) return nullptr;
    }
    // The library's walk visits every entry but those of the skip code, in
    // index order (the names file was checked against the library).
    x.walk_position.assign(table.entries.size(), UINT32_MAX);
    x.walked_entry.clear();
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (table.entries[i].type_code == TYPE_CODE_SKIP) continue;
        x.walk_position[i] = static_cast<uint32_t>(x.walked_entry.size());
        x.walked_entry.push_back(i);
    }
    plat_lock_init(&x.lock);
    for (std::vector<uint8_t> &b : x.buffers) b.assign(map.image_bytes, 0);
    x.back = 0;
    x.front = 1;
    x.middle.store(2);
    x.has_image.store(false);
    x.pending.clear();
    x.carried.clear();
    x.next_batch = 1;
    x.visible = 0;
    x.figures = ExchangeFigures();
    x.held.assign(map.variables.size(), Held());
    x.ready = true;
    return made.release();
}

void exchange_end(Exchange *x) {
    if (x == nullptr) return;
    plat_lock_destroy(&x->lock);
    delete x;
}

void exchange_sample(Exchange *exchange, uint64_t tick, const uint8_t *sample) {
    Exchange &x = *exchange;
    std::vector<Batch> batches;
    uint8_t *image = x.buffers[x.back].data();
    for (size_t v = 0; v < x.map->variables.size(); ++v) {
        const MappedVariable &mv = x.map->variables[v];
        memcpy(image + mv.offset, sample + x.sample_offset[v], mv.size);
    }
    // The release hands the filled buffer over; the buffer given back is
    // one the server no longer reads.
    x.back = x.middle.exchange(x.back | kFresh, std::memory_order_acq_rel) & ~kFresh;
    x.has_image.store(true, std::memory_order_release);
    plat_lock_enter(&x.lock);
    // A batch carried out before the cycle of this trace ran shows in it.
    size_t kept = 0;
    for (const auto &c : x.carried) {
        if (tick > c.second) {
            if (c.first > x.visible) x.visible = c.first;
        } else {
            x.carried[kept++] = c;
        }
    }
    x.carried.resize(kept);
    batches.swap(x.pending);
    plat_lock_leave(&x.lock);

    bool release_due = false;
    for (const Held &h : x.held) release_due = release_due || (h.held && tick > h.release_after);
    if (batches.empty() && !release_due) return;

    uint64_t values = 0, held_back = 0;
    const uint32_t after = apply(x, tick, batches, &values, &held_back);
    // The tick of the last cycle that may have begun before the writes were
    // all in place; the first cycle after it saw every one of them whole.
    const uint64_t raw = tick % x.wrap;
    const uint64_t moved = (static_cast<uint64_t>(after) + x.wrap - raw) % x.wrap;
    const uint64_t in_place = tick + moved;
    for (const Batch &b : batches) {
        for (const VariableWrite &w : b.writes) {
            if (x.held[w.variable].held) x.held[w.variable].release_after = in_place;
        }
    }
    plat_lock_enter(&x.lock);
    for (const Batch &b : batches) x.carried.emplace_back(b.number, in_place);
    x.figures.batches += batches.size();
    x.figures.values += values;
    x.figures.held_back += held_back;
    if (moved != 0 && !batches.empty()) x.figures.late += batches.size();
    plat_lock_leave(&x.lock);
}

bool exchange_image(Exchange *exchange, std::vector<uint8_t> *image) {
    Exchange &x = *exchange;
    // The flag first: once it is set, the first buffer was handed over, and
    // this takes it (or took it before).
    const bool has = x.has_image.load(std::memory_order_acquire);
    if ((x.middle.load(std::memory_order_relaxed) & kFresh) != 0) {
        x.front = x.middle.exchange(x.front, std::memory_order_acq_rel) & ~kFresh;
    }
    const std::vector<uint8_t> &front = x.buffers[x.front];
    image->assign(front.begin(), front.end());
    return has;
}

uint64_t exchange_write(Exchange *exchange, const std::vector<VariableWrite> &writes) {
    Exchange &x = *exchange;
    plat_lock_enter(&x.lock);
    Batch b;
    b.number = x.next_batch++;
    b.writes = writes;
    const uint64_t number = b.number;
    x.pending.push_back(std::move(b));
    plat_lock_leave(&x.lock);
    return number;
}

bool exchange_visible(Exchange *exchange, uint64_t batch) {
    Exchange &x = *exchange;
    plat_lock_enter(&x.lock);
    const bool seen = x.visible >= batch;
    plat_lock_leave(&x.lock);
    return seen;
}

ExchangeFigures exchange_figures(Exchange *exchange) {
    Exchange &x = *exchange;
    plat_lock_enter(&x.lock);
    ExchangeFigures f = x.figures;
    plat_lock_leave(&x.lock);
    return f;
}

}  // namespace modbus
}  // namespace host
