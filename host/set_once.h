// Writes that last one cycle: a variable given with --set, with the live
// view's s key or with the page's Set button is forced, then released once a
// whole scan cycle has run with the forced value. An input that the program
// does not write keeps the value; one that it writes takes the program's
// value again from the next cycle on. This holds the forced writes waiting
// for their release and says when each is due; the caller does the forcing
// and the releasing (the run's registration, or the monitor's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct SetOnce {
    struct Pending {
        size_t key;     // the caller's name for the variable (a table position or a layout field)
        uint32_t tick;  // __tick when the forced value was registered
    };
    std::vector<Pending> pending;
    uint32_t greatest_tick_count = 0;  // greatest_tick_count__: __tick wraps to 0 there (0: at 2^32)
};

// A forced write of `key` registered while __tick read `tick`. A write of a
// key that is pending already starts its cycle afresh.
void set_once_add(SetOnce *writes, size_t key, uint32_t tick);
// Forgets a pending write: the user forced or released the variable since,
// and that decides now.
void set_once_cancel(SetOnce *writes, size_t key);
// The keys whose cycle has run by the time __tick reads `tick`, in the order
// they were added; they are no longer pending.
std::vector<size_t> set_once_due(SetOnce *writes, uint32_t tick);
bool set_once_waiting(const SetOnce &writes);

}  // namespace host
