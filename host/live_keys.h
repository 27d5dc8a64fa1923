// The live view's keys (keys.h reads them): scrolling, forcing, setting and
// releasing variables, following them, and the timelines' window.
#pragma once

namespace host {

struct RunContext;  // run_context.h

// Reads and carries out the keys typed since the last call. True when one
// asks to stop.
bool handle_keys(RunContext *run);

}  // namespace host
