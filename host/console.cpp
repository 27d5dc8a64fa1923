// The run's console.
#include "host/console.h"

#include <cstdio>

#include "host/streams.h"
#include "host/text.h"

namespace host {

void console_init(Console *console) { plat_lock_init(&console->lock); }

void console_post(Console *console, const std::string &line) {
    plat_lock_enter(&console->lock);
    console->pending.push_back(line);
    plat_lock_leave(&console->lock);
}

// Swapping with an empty list keeps the lock only for a moment, so posting threads do not wait
// while the lines are printed.
std::vector<std::string> console_take(Console *console) {
    std::vector<std::string> lines;
    plat_lock_enter(&console->lock);
    lines.swap(console->pending);
    plat_lock_leave(&console->lock);
    return lines;
}

void print_pending_lines(Console *console) {
    std::vector<std::string> pending = console_take(console);
    // Checked after the take, so once standard output is lost the pending lines are dropped rather
    // than kept.
    if (stdout_lost()) return;
    for (const std::string &line : pending) printf("%s\n", line.c_str());
    flush_stdout();
}

void console_note(void *context, const std::string &line) { console_post(static_cast<Console *>(context), line); }

// The text goes through printable before it is queued; console_note posts its line unchanged.
void python_to_console(void *context, const std::string &line) {
    console_post(static_cast<Console *>(context), "python: " + printable(line));
}

}  // namespace host
