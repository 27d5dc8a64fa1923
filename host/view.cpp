// The live view's rendering.
#include "host/view.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Each of these is three bytes of UTF-8 but one code point, so a line that holds them is measured
// with display_width, not size().
const char kTrue[] = "\u2588";   // full block
const char kFalse[] = "\u2581";  // lower one-eighth block
const char kBoth[] = "\u2592";   // medium shade: changed within the column

// Pads by cells, not bytes, and leaves a text that is already too wide uncut, so render_frame runs
// labels and values through fit first.
std::string pad(const std::string &text, size_t width) {
    size_t w = display_width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace

void history_push(BoolHistory *history, bool value, uint64_t repeat) {
    // A repeat longer than the ring would only write the same value over every bit again, so the
    // clamp bounds the loop and leaves the same history.
    if (repeat > kHistoryLength) repeat = kHistoryLength;
    for (uint64_t i = 0; i < repeat; ++i) {
        const uint8_t bit = static_cast<uint8_t>(1u << (history->head % 8));
        uint8_t &byte = history->bits[history->head / 8];
        // Only the one bit changes; its seven neighbours belong to other cycles. Bits not yet
        // pushed are never initialised, so `count` is what tells which ones may be read.
        byte = value ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
        history->head = (history->head + 1) % kHistoryLength;
        if (history->count < kHistoryLength) ++history->count;
    }
}

bool history_at(const BoolHistory &history, size_t back) {
    // Adding kHistoryLength before subtracting keeps the unsigned value from wrapping below zero:
    // with head 0 and back 0 the newest bit is at 32767.
    size_t at = (history.head + kHistoryLength - 1 - back) % kHistoryLength;
    return (history.bits[at / 8] >> (at % 8)) & 1u;
}

std::string render_timeline(const BoolHistory &history, size_t width, TimelineWindow window) {
    const size_t scale = std::max<size_t>(1, window.scale);
    std::string out;
    size_t blank = 0;
    std::vector<const char *> cells;
    cells.reserve(width);
    // Column c from the right holds the cycles back .. back + scale - 1
    // before the newest; a column the history does not reach stays blank.
    for (size_t c = 0; c < width; ++c) {
        // The first column out of reach ends the loop, as those further left are older still. With
        // 25 values, scale 10 and width 10, columns 0 to 2 are drawn and blank is 7.
        size_t from = window.back + c * scale;
        if (from >= history.count) {
            blank = width - c;
            break;
        }
        // The oldest column may be only partly filled; it is judged by the cycles held, here 20 to
        // 24 of that example.
        size_t to = std::min(from + scale, history.count);
        bool any_true = false, any_false = false;
        for (size_t b = from; b < to && !(any_true && any_false); ++b) {
            (history_at(history, b) ? any_true : any_false) = true;
        }
        cells.push_back(any_true && any_false ? kBoth : any_true ? kTrue : kFalse);
    }
    out.assign(blank, ' ');
    // Cells were gathered newest first, and the newest belongs on the right, so they are appended
    // in reverse, whole strings at a time to keep their bytes in order.
    for (size_t c = cells.size(); c > 0; --c) out += cells[c - 1];
    return out;
}

TimelineWindow timeline_back(TimelineWindow w, size_t columns, size_t held) {
    const size_t scale = std::max<size_t>(1, w.scale);
    const size_t step = std::max<size_t>(1, columns / 2) * scale;
    // The oldest window still shows a whole width of values, when held.
    const size_t span = columns * scale;
    const size_t last = held > span ? held - span : 0;
    // The inner max keeps a window already beyond `last`, as after zooming out, from jumping
    // towards now. With 80 columns at scale 1 and 100 values held, back goes from 0 to 20, not 40.
    w.back = std::min(w.back + step, std::max(last, w.back));
    return w;
}

TimelineWindow timeline_forward(TimelineWindow w, size_t columns) {
    const size_t step = std::max<size_t>(1, columns / 2) * std::max<size_t>(1, w.scale);
    // The comparison stops the unsigned subtraction from wrapping; a step longer than what is left
    // lands on now.
    w.back = w.back > step ? w.back - step : 0;
    return w;
}

TimelineWindow timeline_zoom(TimelineWindow w, bool out) {
    const size_t count = sizeof kTimelineScales / sizeof kTimelineScales[0];
    size_t at = 0;
    while (at + 1 < count && kTimelineScales[at] < w.scale) ++at;
    if (out && at + 1 < count) ++at;
    // A scale above the table's largest stops the search at 100, which is already finer, so
    // zooming in takes 100 itself instead of going on to 50.
    if (!out && at > 0 && kTimelineScales[at] >= w.scale) --at;
    w.scale = kTimelineScales[at];
    return w;
}

size_t display_width(const std::string &text) {
    size_t width = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each code point
        // once, by its first byte.
        if ((c & 0xC0) != 0x80) ++width;
    }
    return width;
}

std::string fit(const std::string &text, size_t width) {
    size_t cells = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            // The cut falls at the first byte of the code point after the last one that fits, so
            // no character is split.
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
    value_width = std::min<size_t>(value_width, kValueColumn);

    bool scale = false;
    for (const ViewRow &row : frame.rows) scale = scale || (row.is_bool && frame.period_ns != 0);
    size_t room = rows_shown(frame, rows);
    // Clamps the scroll so that the last page stays full: with 100 rows and room for 20, first is
    // at most 80. As room never exceeds the row count, the loop below stays in range.
    size_t first = std::min(frame.first_row, frame.rows.size() - std::min(frame.rows.size(), room));
    size_t timeline_at = 0;
    for (size_t r = first; r < first + room; ++r) {
        const ViewRow &row = frame.rows[r];
        std::string value = row.value;
        // One cell is given up for the "~", so the cut value still fills exactly value_width; that
        // width is at least 5, so the subtraction cannot wrap.
        if (display_width(value) > value_width) value = fit(value, value_width - 1) + "~";
        std::string line = "  " + pad(fit(row.label, label_width), label_width) + "  " + pad(value, value_width) + "  ";
        line += row.forced ? "forced " : "       ";
        size_t used = display_width(line);
        // Padding and the equally wide forced mark make `used` the same for every row, so the
        // timelines line up and one timeline_at serves the scale. A timeline that would get fewer
        // than 9 columns is left out.
        if (row.is_bool && used + 8 < width) {
            line += render_timeline(row.history, width - used, frame.window);
            timeline_at = used;
        }
        lines.push_back(fit(line, width));
    }
    // timeline_at is still 0 when no visible row drew a timeline, and then there is nothing for
    // the scale to stand under.
    if (scale && timeline_at != 0) {
        lines.push_back(std::string(timeline_at, ' ') +
                        render_time_scale(width - timeline_at, frame.period_ns, frame.window));
    }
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

// The scale condition must match render_frame's, or the lines reserved here and those drawn there
// disagree. With 24 lines, a scale, a footer and 30 rows, fixed is 5 and 19 rows show. A height of
// 2 or less sets no limit.
size_t rows_shown(const ViewFrame &frame, int rows) {
    bool scale = false;
    for (const ViewRow &row : frame.rows) scale = scale || (row.is_bool && frame.period_ns != 0);
    size_t room = frame.rows.size();
    size_t reserved = (scale ? 1 : 0) + (frame.footer.empty() ? 0 : 1);
    // The header, the line that tells of the rest, one spare.
    if (rows > 2 && room + reserved > static_cast<size_t>(rows) - 2) {
        size_t fixed = 3 + reserved;
        room = static_cast<size_t>(rows) > fixed ? static_cast<size_t>(rows) - fixed : 1;
    }
    return std::min(room, frame.rows.size());
}

std::string render_time_scale(size_t width, uint64_t period_ns, TimelineWindow window) {
    std::string scale(width, ' ');
    if (width == 0 || period_ns == 0) return scale;
    const size_t cycles = std::max<size_t>(1, window.scale);
    auto label_of = [&](size_t back) {
        char label[32];
        double seconds = static_cast<double>(back) * static_cast<double>(period_ns) / 1e9;
        // Fewer decimals as the time grows keep labels short enough for the step of 10: "-0.20s|"
        // and "-12.0s|" take 7 characters, "-100.0s|" takes 8.
        snprintf(label, sizeof label, seconds < 10 ? "-%.2fs|" : seconds < 1000 ? "-%.1fs|" : "-%.0fs|", seconds);
        return std::string(label);
    };
    // Columns between labels: a round number of cycles that gives each
    // label room ("-10.24s" and two spaces).
    const size_t step = 10;
    // Writes a label whose last character falls on column `end`, or nothing at all if it would run
    // off the left edge or touch another label. Labels placed earlier therefore win, and the
    // rightmost goes first.
    auto put = [&](size_t end, const std::string &label) {
        if (label.size() > end + 1) return false;
        size_t start = end + 1 - label.size();
        for (size_t i = start; i <= end; ++i) {
            if (scale[i] != ' ' || (i > 0 && scale[i - 1] != ' ') || (i + 1 < width && scale[i + 1] != ' ')) return false;
        }
        scale.replace(start, label.size(), label);
        return true;
    };
    put(width - 1, window.back == 0 ? "now" : label_of(window.back));
    // Uses the same sum as render_timeline's `from`, so a label gives the age of the newest cycle
    // in its column: at 20 ms and scale 5, the column 10 to the left is 50 cycles back, "-1.00s|".
    for (size_t k = step; k < width; k += step) put(width - 1 - k, label_of(window.back + k * cycles));
    return scale;
}

}  // namespace host
