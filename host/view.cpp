// The live view's rendering.
#include "host/view.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Turns frames of traced variables into text lines: values pile up in a ring buffer per BOOL, and
// each redraw reads that ring back as a timeline. The layout counts character cells rather than
// bytes, so labels and block characters line up. The frame renderer asks the row counter how many
// rows fit, aligns the columns, and gives the timelines and the time scale the same start column
// and width. Only the push changes state; the rest builds new strings from what it is given.
const char kTrue[] = "\u2588";   // full block
const char kFalse[] = "\u2581";  // lower one-eighth block

std::string pad(const std::string &text, size_t width) {
    size_t w = display_width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace

// A repeat above the ring's length would only overwrite the same slots again, so capping it bounds
// the loop without changing which values are held.
void history_push(BoolHistory *history, bool value, uint64_t repeat) {
    if (repeat > kHistoryLength) repeat = kHistoryLength;
    for (uint64_t i = 0; i < repeat; ++i) {
        history->values[history->head] = value ? 1 : 0;
        history->head = (history->head + 1) % kHistoryLength;
        if (history->count < kHistoryLength) ++history->count;
    }
}

std::string render_timeline(const BoolHistory &history, size_t width) {
    // Limiting to count keeps the loop off slots that were never written, since the values array
    // has no initializer.
    size_t shown = std::min(width, history.count);
    std::string out(width - shown, ' ');
    for (size_t k = shown; k > 0; --k) {
        // k counts back from head, so k = 1 is the newest value; with head 0 it reads slot 511.
        // Adding the length first keeps the unsigned subtraction from going below zero.
        size_t at = (history.head + kHistoryLength - k) % kHistoryLength;
        out += history.values[at] ? kTrue : kFalse;
    }
    return out;
}

size_t display_width(const std::string &text) {
    size_t width = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a three-byte
        // block character is one cell.
        if ((c & 0xC0) != 0x80) ++width;
    }
    return width;
}

std::string fit(const std::string &text, size_t width) {
    size_t cells = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            // Cuts only where a new code point starts, so the continuation bytes of the last kept
            // character stay with it and no sequence is split.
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

    // Widths are measured over all rows, not just the visible ones, so the columns stay put while
    // the list scrolls.
    size_t label_width = 0, value_width = 5;
    for (const ViewRow &row : frame.rows) {
        label_width = std::max(label_width, display_width(row.label));
        value_width = std::max(value_width, display_width(row.value));
    }
    label_width = std::min<size_t>(label_width, 40);
    value_width = std::min<size_t>(value_width, kValueColumn);

    bool scale = false;
    for (const ViewRow &row : frame.rows) scale = scale || (row.is_bool && frame.period_ns != 0);
    size_t room = rows_shown(frame, rows);
    // Caps the scroll position so the last page is full: 30 rows with room for 19 start at index
    // 11 at the latest.
    size_t first = std::min(frame.first_row, frame.rows.size() - std::min(frame.rows.size(), room));
    size_t timeline_at = 0;
    for (size_t r = first; r < first + room; ++r) {
        const ViewRow &row = frame.rows[r];
        std::string value = row.value;
        if (display_width(value) > value_width) value = fit(value, value_width - 1) + "~";
        std::string line = "  " + pad(fit(row.label, label_width), label_width) + "  " + pad(value, value_width) + "  ";
        line += row.forced ? "forced " : "       ";
        size_t used = display_width(line);
        // Label and value are padded to fixed widths, so used is the same for each row and one
        // timeline_at serves the scale too.
        if (row.is_bool && used + 8 < width) {
            line += render_timeline(row.history, width - used);
            timeline_at = used;
        }
        lines.push_back(fit(line, width));
    }
    if (scale && timeline_at != 0) lines.push_back(std::string(timeline_at, ' ') + render_time_scale(width - timeline_at, frame.period_ns));
    if (room < frame.rows.size()) {
        if (frame.footer.empty()) {
            lines.push_back(fit("  ... and " + std::to_string(frame.rows.size() - room) +
                                    " more (a larger terminal shows them)", width));
        } else {
            lines.push_back(fit("  rows " + std::to_string(first + 1) + " to " + std::to_string(first + room) +
                                    " of " + std::to_string(frame.rows.size()) + " (scroll for the rest)",
                                width));
        }
    }
    if (!frame.footer.empty()) lines.push_back(fit(frame.footer, width));
    return lines;
}

size_t rows_shown(const ViewFrame &frame, int rows) {
    bool scale = false;
    for (const ViewRow &row : frame.rows) scale = scale || (row.is_bool && frame.period_ns != 0);
    size_t room = frame.rows.size();
    // With 30 rows, a scale and a footer on 24 lines, 32 exceeds 22, so fixed is 5 and 19 rows
    // show. At least one row is kept on a tiny terminal.
    size_t reserved = (scale ? 1 : 0) + (frame.footer.empty() ? 0 : 1);
    // The header, the line that tells of the rest, one spare.
    if (rows > 2 && room + reserved > static_cast<size_t>(rows) - 2) {
        size_t fixed = 3 + reserved;
        room = static_cast<size_t>(rows) > fixed ? static_cast<size_t>(rows) - fixed : 1;
    }
    return std::min(room, frame.rows.size());
}

std::string render_time_scale(size_t width, uint64_t period_ns) {
    std::string scale(width, ' ');
    if (width == 0 || period_ns == 0) return scale;
    // Columns between labels: a round number of cycles that gives each
    // label room ("-10.24s" and two spaces).
    const size_t step = 10;
    // Places a label so that its last character falls on column end, or drops it if it would start
    // left of column 0 or touch another label.
    auto put = [&](size_t end, const std::string &label) {
        if (label.size() > end + 1) return false;
        size_t start = end + 1 - label.size();
        for (size_t i = start; i <= end; ++i) {
            if (scale[i] != ' ' || (i > 0 && scale[i - 1] != ' ') || (i + 1 < width && scale[i + 1] != ' ')) return false;
        }
        scale.replace(start, label.size(), label);
        return true;
    };
    put(width - 1, "now");
    for (size_t k = step; k < width; k += step) {
        char label[32];
        double seconds = static_cast<double>(k) * static_cast<double>(period_ns) / 1e9;
        snprintf(label, sizeof label, seconds < 10 ? "-%.2fs|" : "-%.1fs|", seconds);
        // The bar lands on the column that render_timeline gives to the value k cycles before the
        // newest. At 20 ms and width 30, k = 10 puts "-0.20s|" in columns 13 to 19.
        put(width - 1 - k, label);
    }
    return scale;
}

std::string render_plain(const ViewFrame &frame, const std::string &elapsed) {
    std::string line = elapsed + "  " + frame.status;
    for (const ViewRow &row : frame.rows) line += "  " + row.label + "=" + row.value;
    return line;
}

}  // namespace host
