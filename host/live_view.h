// The live view: the main thread's frame of the run on a terminal (the
// title, the counters, a row per shown variable with its BOOL timeline, the
// keys' footer), redrawn in place with the lines the other threads posted
// above it; off a terminal, only those lines.
#pragma once

#include <cstddef>

namespace host {

struct RunContext;  // run_context.h

// Whether the view shows layout field k: with the monitor what the page
// follows or forces; else what the command line or the keys follow, and
// whatever is forced.
bool view_shows(RunContext *run, size_t k);

// Draws the frame (or writes the posted lines) now.
void refresh_view(RunContext *run);

}  // namespace host
