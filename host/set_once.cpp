// Writes that last one cycle: when their release is due.
#include "host/set_once.h"

#include <algorithm>

namespace host {

namespace {

uint32_t next_tick(uint32_t tick, uint32_t greatest) {
    uint32_t next = tick + 1;
    return greatest != 0 && next == greatest ? 0 : next;
}

// __tick advances as a cycle begins. The cycle that read `at` may have been
// running when the value was registered (the registration writes the value
// again once it ends), so the first whole cycle with the value is the next
// one; it has ended once __tick has moved past it. A cycle is 1 ms at the
// least and the host looks far more often than __tick could wrap around.
bool due(const SetOnce::Pending &p, uint32_t tick, uint32_t greatest) {
    uint32_t first_whole = next_tick(p.tick, greatest);
    return tick != p.tick && tick != first_whole;
}

}  // namespace

void set_once_add(SetOnce *writes, size_t key, uint32_t tick) {
    set_once_cancel(writes, key);
    writes->pending.push_back({key, tick});
}

void set_once_cancel(SetOnce *writes, size_t key) {
    auto &p = writes->pending;
    p.erase(std::remove_if(p.begin(), p.end(), [key](const SetOnce::Pending &w) { return w.key == key; }), p.end());
}

std::vector<size_t> set_once_due(SetOnce *writes, uint32_t tick) {
    std::vector<size_t> keys;
    std::vector<SetOnce::Pending> kept;
    for (const SetOnce::Pending &p : writes->pending) {
        if (due(p, tick, writes->greatest_tick_count)) {
            keys.push_back(p.key);
        } else {
            kept.push_back(p);
        }
    }
    writes->pending.swap(kept);
    return keys;
}

bool set_once_waiting(const SetOnce &writes) { return !writes.pending.empty(); }

}  // namespace host
