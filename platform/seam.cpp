// The registry of replaceable calls (see seam.h): a list linked at load
// time, read afterwards only.
#include "platform/seam.h"

#include <cstring>

namespace talvane {

namespace {
// Static initialisation registers into this before main: zero-initialised,
// so it is valid before any constructor runs.
SeamEntry *first = nullptr;
SeamEntry *last = nullptr;
}  // namespace

void seam_register(SeamEntry *entry) {
    entry->next = nullptr;
    if (last == nullptr) {
        first = entry;
    } else {
        last->next = entry;
    }
    last = entry;
}

SeamEntry *seam_find(const char *name) {
    if (name == nullptr) return nullptr;
    for (SeamEntry *entry = first; entry != nullptr; entry = entry->next) {
        if (strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

const char *seam_next(const char *name) {
    if (name == nullptr) return first != nullptr ? first->name : nullptr;
    SeamEntry *entry = seam_find(name);
    return entry != nullptr && entry->next != nullptr ? entry->next->name : nullptr;
}

bool seam_reset(const char *name) {
    SeamEntry *entry = seam_find(name);
    if (entry == nullptr) return false;
    entry->reset(entry->seam);
    return true;
}

void seam_reset_all() {
    for (SeamEntry *entry = first; entry != nullptr; entry = entry->next) entry->reset(entry->seam);
}

}  // namespace talvane
