// The cycle thread's real-time settings (see cycle_settings.h).
//
// An empty variable counts as unset (the usual way to switch a setting off
// from a shell); "0" for TALVANE_LOCK_MEMORY is a valid "do not lock"; a
// priority of 0 is invalid, since it is no real-time priority. The memory
// lock is never undone: like the timer resolution request it holds for the
// life of the process, across stops and restarts.
#include "runtime/cycle_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/system_calls.h"

namespace {

// The environment's text shown in a message: printable ASCII only, at most
// 40 characters, so that a stray value cannot garble the console.
void printable(const char *text, char *out, size_t size) {
    size_t n = 0;
    for (; text[n] != '\0' && n + 1 < size; ++n) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        out[n] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    out[n] = '\0';
}

void report_invalid(const char *name, const char *text, const char *expected) {
    char shown[41];
    printable(text, shown, sizeof shown);
    printf("%s=\"%s\" ignored: %s\n", name, shown, expected);
}

}  // namespace

SettingValue parse_cycle_priority(const char *text, int *priority) {
    if (text == nullptr || text[0] == '\0') return SettingValue::unset;
    int value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return SettingValue::invalid;
        value = value * 10 + (*p - '0');
        if (value > 99) return SettingValue::invalid;  // also keeps long digit runs from overflowing
    }
    if (value < 1) return SettingValue::invalid;
    *priority = value;
    return SettingValue::valid;
}

SettingValue parse_lock_memory(const char *text, bool *lock) {
    if (text == nullptr || text[0] == '\0') return SettingValue::unset;
    if (strcmp(text, "1") == 0 || strcmp(text, "0") == 0) {
        *lock = text[0] == '1';
        return SettingValue::valid;
    }
    return SettingValue::invalid;
}

int prepare_cycle_settings() {
    const char *lock_text = getenv("TALVANE_LOCK_MEMORY");
    bool lock = false;
    switch (parse_lock_memory(lock_text, &lock)) {
    case SettingValue::invalid:
        report_invalid("TALVANE_LOCK_MEMORY", lock_text, "expected 1 (lock memory) or 0");
        break;
    case SettingValue::valid:
        if (lock) {
            int error = lock_memory_call();
            if (error != 0) printf("TALVANE_LOCK_MEMORY: locking memory refused (error %d); memory stays unlocked\n", error);
        }
        break;
    case SettingValue::unset:
        break;
    }

    const char *priority_text = getenv("TALVANE_CYCLE_PRIORITY");
    int priority = 0;
    if (parse_cycle_priority(priority_text, &priority) == SettingValue::invalid) {
        report_invalid("TALVANE_CYCLE_PRIORITY", priority_text, "expected a real-time priority from 1 to 99");
    }
    fflush(stdout);
    return priority;
}

void set_cycle_priority(TalvaneHandle cycle_thread, int priority) {
    if (priority == 0 || cycle_thread == nullptr) return;
    int error = set_realtime_call(cycle_thread, priority);
    if (error != 0) {
        printf("TALVANE_CYCLE_PRIORITY: real-time priority %d refused (error %d); the cycle thread runs at the default priority\n",
               priority, error);
        fflush(stdout);
    }
}

