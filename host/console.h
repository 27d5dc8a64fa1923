// The run's console: the lines that the host's other threads (log records,
// what Python texts print, the Modbus server's notes, the plain lines) hand
// to the main thread, which alone writes to standard output, so that no
// line cuts through the live view.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace host {

struct Console {
    TalvaneLock lock;  // guards `pending`
    std::vector<std::string> pending;
};

// Before the first post (the run's start).
void console_init(Console *console);
// Any thread: one line for the main thread to print.
void console_post(Console *console, const std::string &line);
// Main thread: the lines posted since the last take, in order.
std::vector<std::string> console_take(Console *console);
// Main thread, after the summary: what was posted since the last frame, as
// plain lines.
void print_pending_lines(Console *console);

// Sinks whose context is the Console: a Modbus note, and a line a Python
// text printed (shown as "python: ...").
void console_note(void *context, const std::string &line);
void python_to_console(void *context, const std::string &line);

}  // namespace host
