// The live view: the main thread's frame of the run on a terminal (the
// title, the counters, a row per shown variable with its BOOL timeline, the
// keys' footer), redrawn in place with the lines the other threads posted
// above it; off a terminal, only those lines.
#pragma once

#include <cstddef>
#include <string>

#include "host/keys.h"
#include "host/monitor/attach.h"
#include "host/view.h"

namespace host {

struct RunContext;  // run_context.h

// The view's own state, the main thread's.
struct LiveView {
    bool keys = false;        // the view takes keys (a terminal that gives them)
    KeyState key_state;
    size_t first_row = 0;     // the first row shown, as the scroll keys left it
    std::string key_message;  // what the last command did
    // the timelines' scale and scroll (the arrow keys, - and +), and the
    // most cycles a timeline held at the last frame
    TimelineWindow window;
    size_t history_held = 0;
    size_t lines_drawn = 0;   // the last frame's lines, drawn over by the next
    MarksCache marks;         // with the monitor: the page's marks, as this thread last read them
};

// Whether the view shows layout field k: with the monitor what the page
// follows or forces; else what the command line or the keys follow, and
// whatever is forced.
bool view_shows(RunContext *run, size_t k);

// Draws the frame (or writes the posted lines) now.
void refresh_view(RunContext *run);

}  // namespace host
