// The keys of the live view on a terminal: scrolling the variable list,
// forcing and releasing a variable, adding and removing a trace (each typed
// on a prompt in the last line), quitting. The bytes come as the terminal sends them; this turns them into
// commands, without touching the run.
#pragma once

#include <string>
#include <vector>

namespace host {

enum class KeyCommand {
    scroll_up,
    scroll_down,
    page_up,
    page_down,
    force,
    release,
    set,  // NAME=VALUE, forced for one cycle, then released
    trace,
    untrace,
    history_back,     // the timelines: further back in time
    history_forward,  // towards now
    history_now,      // back to now
    zoom_out,         // more cycles a column
    zoom_in,          // fewer
    quit
};

struct KeyEvent {
    KeyCommand command;
    std::string text;  // force, set: NAME=VALUE; release, trace, untrace: NAME
};

struct KeyState {
    bool prompting = false;
    KeyCommand prompt_for = KeyCommand::force;
    std::string typed;    // the prompt's text so far
    std::string pending;  // an escape sequence cut between two reads
};

// Feeds the bytes typed since the last call; returns the commands they
// complete, in order.
std::vector<KeyEvent> keys_feed(KeyState *state, const std::string &bytes);

// The last line of the view: the prompt while one is open, else the keys.
std::string keys_line(const KeyState &state);

}  // namespace host
