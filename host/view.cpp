// The live view's rendering.
#include "host/view.h"

#include <algorithm>

namespace host {

namespace {

const char kTrue[] = "\u2588";   // full block
const char kFalse[] = "\u2581";  // lower one-eighth block

std::string pad(const std::string &text, size_t width) {
    size_t w = display_width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace

void history_push(BoolHistory *history, bool value, uint64_t repeat) {
    if (repeat > kHistoryLength) repeat = kHistoryLength;
    for (uint64_t i = 0; i < repeat; ++i) {
        history->values[history->head] = value ? 1 : 0;
        history->head = (history->head + 1) % kHistoryLength;
        if (history->count < kHistoryLength) ++history->count;
    }
}

std::string render_timeline(const BoolHistory &history, size_t width) {
    size_t shown = std::min(width, history.count);
    std::string out(width - shown, ' ');
    for (size_t k = shown; k > 0; --k) {
        size_t at = (history.head + kHistoryLength - k) % kHistoryLength;
        out += history.values[at] ? kTrue : kFalse;
    }
    return out;
}

size_t display_width(const std::string &text) {
    size_t width = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++width;
    }
    return width;
}

std::string fit(const std::string &text, size_t width) {
    size_t cells = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            if (cells == width) return text.substr(0, i);
            ++cells;
        }
    }
    return text;
}

std::vector<std::string> render_frame(const ViewFrame &frame, int columns, int rows) {
    size_t width = columns > 20 ? static_cast<size_t>(columns) - 1 : 79;  // never the last column
    std::vector<std::string> lines;
    lines.push_back(fit(frame.title + "  " + frame.status, width));

    size_t label_width = 0, value_width = 5;
    for (const ViewRow &row : frame.rows) {
        label_width = std::max(label_width, display_width(row.label));
        value_width = std::max(value_width, display_width(row.value));
    }
    label_width = std::min<size_t>(label_width, 40);
    value_width = std::min<size_t>(value_width, 40);

    size_t room = frame.rows.size();
    if (rows > 2 && room > static_cast<size_t>(rows) - 2) room = static_cast<size_t>(rows) - 3;
    for (size_t r = 0; r < room; ++r) {
        const ViewRow &row = frame.rows[r];
        std::string line = "  " + pad(fit(row.label, label_width), label_width) + "  " +
                           pad(fit(row.value, value_width), value_width) + "  ";
        line += row.forced ? "forced " : "       ";
        size_t used = display_width(line);
        if (row.is_bool && used + 8 < width) line += render_timeline(row.history, width - used);
        lines.push_back(fit(line, width));
    }
    if (room < frame.rows.size()) {
        lines.push_back(fit("  ... and " + std::to_string(frame.rows.size() - room) +
                                " more (a larger terminal shows them)", width));
    }
    return lines;
}

std::string render_plain(const ViewFrame &frame, const std::string &elapsed) {
    std::string line = elapsed + "  " + frame.status;
    for (const ViewRow &row : frame.rows) line += "  " + row.label + "=" + row.value;
    return line;
}

}  // namespace host
