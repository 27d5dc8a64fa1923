// The live view's keys.
#include "host/keys.h"

namespace host {

namespace {

// The escape sequences of the keys used, as terminals send them (both the
// normal and the application cursor mode of the arrows).
struct Sequence {
    const char *bytes;
    KeyCommand command;
};
const Sequence kSequences[] = {
    {"\x1b[A", KeyCommand::scroll_up},  {"\x1bOA", KeyCommand::scroll_up},   {"\x1b[B", KeyCommand::scroll_down},
    {"\x1bOB", KeyCommand::scroll_down}, {"\x1b[5~", KeyCommand::page_up}, {"\x1b[6~", KeyCommand::page_down},
    {"\x1b[D", KeyCommand::history_back}, {"\x1bOD", KeyCommand::history_back},
    {"\x1b[C", KeyCommand::history_forward}, {"\x1bOC", KeyCommand::history_forward},
    {"\x1b[F", KeyCommand::history_now}, {"\x1bOF", KeyCommand::history_now}, {"\x1b[4~", KeyCommand::history_now},
};

// The length of the escape sequence at the start of `text` (ESC, then "["
// or "O", parameters, and a final byte), 0 when it is cut short.
size_t sequence_length(const std::string &text) {
    if (text.size() < 2) return 0;
    if (text[1] != '[' && text[1] != 'O') return 1;  // a lone ESC
    for (size_t i = 2; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x40 && c <= 0x7E) return i + 1;
    }
    return 0;
}

}  // namespace

namespace {

// One character typed at a prompt: Enter ends it with its command, a
// backspace takes the last character back, control characters are left out.
void feed_prompt(KeyState *state, char c, std::vector<KeyEvent> *events) {
    if (c == '\r' || c == '\n') {
        state->prompting = false;
        if (!state->typed.empty()) events->push_back({state->prompt_for, state->typed});
        state->typed.clear();
    } else if (c == 0x7F || c == 0x08) {
        if (!state->typed.empty()) state->typed.pop_back();
    } else if (static_cast<unsigned char>(c) >= 0x20) {
        state->typed += c;
    }
}

}  // namespace

std::vector<KeyEvent> keys_feed(KeyState *state, const std::string &bytes) {
    std::vector<KeyEvent> events;
    std::string text = state->pending + bytes;
    state->pending.clear();
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\x1b') {
            std::string rest = text.substr(i);
            size_t n = sequence_length(rest);
            if (n == 0) {
                // Cut between two reads; a lone ESC at the very end of a read
                // is the Esc key itself.
                if (rest.size() == 1) {
                    n = 1;
                } else {
                    state->pending = rest;
                    break;
                }
            }
            std::string sequence = rest.substr(0, n);
            i += n;
            if (n == 1) {
                // Esc closes a prompt.
                state->prompting = false;
                state->typed.clear();
                continue;
            }
            if (state->prompting) continue;  // arrows do nothing in a prompt
            for (const Sequence &s : kSequences) {
                if (sequence == s.bytes) events.push_back({s.command, ""});
            }
            continue;
        }
        ++i;
        if (state->prompting) {
            feed_prompt(state, c, &events);
            continue;
        }
        switch (c) {
            case 'k': events.push_back({KeyCommand::scroll_up, ""}); break;
            case 'j': events.push_back({KeyCommand::scroll_down, ""}); break;
            case 'q': events.push_back({KeyCommand::quit, ""}); break;
            case 'f':
                state->prompting = true;
                state->prompt_for = KeyCommand::force;
                break;
            case 'r':
                state->prompting = true;
                state->prompt_for = KeyCommand::release;
                break;
            case 's':
                state->prompting = true;
                state->prompt_for = KeyCommand::set;
                break;
            case 'h': events.push_back({KeyCommand::history_back, ""}); break;
            case 'l': events.push_back({KeyCommand::history_forward, ""}); break;
            case 'n': events.push_back({KeyCommand::history_now, ""}); break;
            case '-': events.push_back({KeyCommand::zoom_out, ""}); break;
            case '+':
            case '=': events.push_back({KeyCommand::zoom_in, ""}); break;
            case 't':
                state->prompting = true;
                state->prompt_for = KeyCommand::trace;
                break;
            case 'u':
                state->prompting = true;
                state->prompt_for = KeyCommand::untrace;
                break;
            default: break;
        }
    }
    return events;
}

std::string keys_line(const KeyState &state) {
    if (state.prompting) {
        const char *prompt = state.prompt_for == KeyCommand::force     ? "force NAME=VALUE: "
                             : state.prompt_for == KeyCommand::set     ? "set NAME=VALUE (one cycle): "
                             : state.prompt_for == KeyCommand::release ? "release NAME: "
                             : state.prompt_for == KeyCommand::trace   ? "trace NAME (a variable or a block): "
                                                                       : "untrace NAME: ";
        return prompt + state.typed + "_   (Enter: do it, Esc: cancel)";
    }
    // Within 80 columns: the arrows up and down and the pages scroll the
    // rows, left and right and - + the timelines' time (the README has
    // the whole table).
    return "keys: \u2191\u2193 PgUp PgDn \u2190\u2192 -+  f force  s set  r release  t trace  u untrace  q quit";
}

}  // namespace host
