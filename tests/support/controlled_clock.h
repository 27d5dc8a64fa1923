// A controlled wall clock for deterministic tests: every clock reading of the
// runtime goes through the platform layer's "wall_clock" seam, which this
// replaces for the lifetime of the object.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "runtime/cycle_time.h"
#include "talvane/runtime.h"
#include "tests/support/seams.h"

class ControlledClock {
public:
    explicit ControlledClock(int64_t start_ms = 1000000) {
        now_ms().store(start_ms);
        replace_seam("wall_clock", read);
    }
    ~ControlledClock() { talvane::seam_reset("wall_clock"); }
    ControlledClock(const ControlledClock &) = delete;
    ControlledClock &operator=(const ControlledClock &) = delete;

    void set_ms(int64_t ms) { now_ms().store(ms); }
    void advance_ms(int64_t ms) { now_ms().fetch_add(ms); }
    int64_t ms() const { return now_ms().load(); }

    // One scan cycle as the cycle thread runs it: stamp __CURRENT_TIME from
    // the clock, then __run.
    void cycle() { PLC_timer_notify(); }
    // Advance the clock by `step_ms`, then run a cycle; `count` times.
    void cycles(int count, int64_t step_ms = 20) {
        for (int i = 0; i < count; ++i) {
            advance_ms(step_ms);
            cycle();
        }
    }

private:
    static std::atomic<int64_t> &now_ms() {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static void read(int32_t *seconds, uint16_t *milliseconds) {
        int64_t ms = now_ms().load();
        // Floor division, so that instants before 1970 read correctly too.
        int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        *seconds = static_cast<int32_t>(sec);
        *milliseconds = static_cast<uint16_t>(ms - sec * 1000);
    }
};
