// --rt-priority and --lock-memory: what the system grants, found out before
// the start, so that the summary can say what was granted and a refusal can
// say why and how to get the privilege, in words and under the option's
// name.
//
// Both privileges belong to the process (a real-time priority is limited
// per process, a memory lock covers the whole process), so what the host
// is granted is what the library, in the same process, is granted too. A
// refused setting is therefore not passed on to the library, which would
// only report the refusal again by its environment variable's name.
#pragma once

#include <string>

namespace host {

struct Privilege {
    bool asked = false;
    bool granted = false;
    std::string refusal;  // the line that says why and how, when refused
};

// Whether a thread of this process may run at real-time priority
// `priority`: a short-lived probe thread is given it.
Privilege probe_realtime_priority(int priority);
// Locks the process's memory, as --lock-memory asks (the lock holds for the
// life of the process).
Privilege lock_process_memory();

}  // namespace host
