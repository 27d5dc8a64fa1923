// Replaceable calls ("seams"), the one way tests put something of their own
// in place of a call that the runtime or the platform makes: a clock, a
// platform call, a retain file operation, the variable table, an observer.
//
// Every seam is a named function pointer with its original. The code that
// owns the call defines a Seam object and calls through it; a test, or a
// fault injector, finds the seam by name and replaces it:
//
//   TALVANE_SEAM(timer_create_seam, "timer_create", TalvaneHandle (*)(), plat_timer_create);
//   ... timer_create_seam() ...                        // the owner's call
//
//   seam_set("timer_create", &failing_timer_create);  // a test; false: no such seam
//   auto original = seam_original<TalvaneHandle (*)()>("timer_create");
//   seam_reset_all();                                  // every original back
//
// A replacement has exactly the original's type (seam_set refuses any
// other), so a wrapper that counts calls and fails the Nth, calling the
// original otherwise, is a few lines. Seams are read with acquire loads and
// may be replaced while other threads call them; what a replacement reads
// is its own business. The runtime never replaces a seam itself.
#pragma once

#include <atomic>

namespace talvane {

// A distinct address per function type.
template <typename Fn>
const void *seam_type() {
    static const char tag = 0;
    return &tag;
}

template <typename Fn>
class Seam;

// One replaceable call of type R (*)(Args...). Constant-initialised (its
// constructor is constexpr), so it can be called during any static
// initialisation, before the registry knows it.
template <typename R, typename... Args>
class Seam<R (*)(Args...)> {
public:
    using Fn = R (*)(Args...);

    constexpr Seam(const char *seam_name, Fn original_call)
        : name_(seam_name), original_(original_call), current_(original_call) {}
    Seam(const Seam &) = delete;
    Seam &operator=(const Seam &) = delete;

    R operator()(Args... args) const { return current()(args...); }

    const char *name() const { return name_; }
    Fn current() const { return current_.load(std::memory_order_acquire); }
    Fn original() const { return original_; }
    // Null puts the original back.
    void set(Fn replacement) {
        current_.store(replacement != nullptr ? replacement : original_, std::memory_order_release);
    }

private:
    const char *name_;
    Fn original_;
    std::atomic<Fn> current_;
};

// The registry's record of one seam.
struct SeamEntry {
    const char *name;
    const void *type;           // seam_type<Fn>() of the seam's Fn
    void *seam;                 // the Seam<Fn>
    void (*reset)(void *seam);  // puts its original back
    SeamEntry *next;
};

// Adds an entry to the registry; done by every SeamRegistration, during the
// single-threaded static initialisation.
void seam_register(SeamEntry *entry);
// The entry of that name, or null.
SeamEntry *seam_find(const char *name);
// The names in order of registration: the first for null, then the one
// after `name`; null after the last.
const char *seam_next(const char *name);
// Puts the original of the seam `name` back; false when there is no such
// seam.
bool seam_reset(const char *name);
// Puts every seam's original back.
void seam_reset_all();

// Enters a seam into the registry under its name.
template <typename Fn>
class SeamRegistration {
public:
    explicit SeamRegistration(Seam<Fn> &seam)
        : entry_{seam.name(), seam_type<Fn>(), &seam, [](void *s) { static_cast<Seam<Fn> *>(s)->set(nullptr); },
                 nullptr} {
        seam_register(&entry_);
    }

private:
    SeamEntry entry_;
};

// Defines the seam `var`, named `name`, of function type `Fn`, calling
// `original` until replaced, and registers it.
#define TALVANE_SEAM(var, name, Fn, original)      \
    ::talvane::Seam<Fn> var{name, original};        \
    static ::talvane::SeamRegistration<Fn> var##_registration{var}

// The seam of that name when its type is Fn, or null.
template <typename Fn>
Seam<Fn> *seam_typed(const char *name) {
    SeamEntry *entry = seam_find(name);
    if (entry == nullptr || entry->type != seam_type<Fn>()) return nullptr;
    return static_cast<Seam<Fn> *>(entry->seam);
}

// Replaces the seam `name` with `replacement` (null: its original). False,
// changing nothing, when there is no such seam or its type differs.
template <typename Fn>
bool seam_set(const char *name, Fn replacement) {
    Seam<Fn> *seam = seam_typed<Fn>(name);
    if (seam == nullptr) return false;
    seam->set(replacement);
    return true;
}

// What the seam calls now; null when there is no such seam or its type
// differs.
template <typename Fn>
Fn seam_get(const char *name) {
    Seam<Fn> *seam = seam_typed<Fn>(name);
    return seam != nullptr ? seam->current() : nullptr;
}

// The seam's original call; null when there is no such seam or its type
// differs.
template <typename Fn>
Fn seam_original(const char *name) {
    Seam<Fn> *seam = seam_typed<Fn>(name);
    return seam != nullptr ? seam->original() : nullptr;
}

}  // namespace talvane
