// The live view: per traced variable its current value and, for a BOOL, a
// timeline of its recent traces drawn with block characters (newest on the
// right, one column per cycle). On a terminal the view is redrawn in place a
// few times a second; elsewhere it becomes plain lines, one whenever a value
// changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The recent values of one BOOL, one bit per cycle: 32768 cycles (11 minutes
// at 20 ms, 4 KiB a variable), what the widest terminal shows at the
// coarsest scale with room to scroll back.
constexpr size_t kHistoryLength = 32768;
struct BoolHistory {
    uint8_t bits[kHistoryLength / 8];
    size_t head = 0;   // where the next value goes
    size_t count = 0;  // values held, at most kHistoryLength
};
// Appends `value` `repeat` times (a missed trace repeats the last value).
void history_push(BoolHistory *history, bool value, uint64_t repeat);
// The value `back` cycles before the newest (0: the newest; < count).
bool history_at(const BoolHistory &history, size_t back);

// How the timelines show the history: `scale` cycles a column, the newest
// column ending `back` cycles before the newest value.
struct TimelineWindow {
    size_t scale = 1;
    size_t back = 0;
};
// The scales the - and + keys step through, in cycles a column.
constexpr size_t kTimelineScales[] = {1, 2, 5, 10, 20, 50, 100};

// `width` columns of the history as block characters, the newest on the
// right, padded on the left where the history ends: a full block for a
// column that was TRUE throughout, a low one for FALSE throughout, a shaded
// one for a column in which it changed.
std::string render_timeline(const BoolHistory &history, size_t width, TimelineWindow window = {});

struct ViewRow {
    std::string label;
    std::string value;     // formatted, printable
    bool forced = false;
    bool is_bool = false;
    BoolHistory history;   // for BOOLs
};

struct ViewFrame {
    std::string title;     // the header line's start
    std::string status;    // the header line's rest (tick, traces, ...)
    std::vector<ViewRow> rows;
    uint64_t period_ns = 0;  // the cycle; when set, a time scale goes under the timelines
    TimelineWindow window;   // the timelines' scale and how far back they show
    size_t first_row = 0;    // the first row shown (the list scrolled)
    std::string footer;      // the last line (the keys), when not empty
};

// How many rows a frame of `row_count` rows shows on a terminal `rows`
// lines high (the header, the scale, the footer and the line that tells of
// the rest take theirs).
size_t rows_shown(const ViewFrame &frame, int rows);

// The widest value column: a longer value is cut, its last cell "~", so
// that the timelines keep their room.
constexpr size_t kValueColumn = 16;

// A time scale for a timeline of `width` columns of `period_ns` each, the
// newest on the right: "now" under the last column, and every few columns
// the time before it ("-1.2s"), each label ending at its column. Scrolled
// back (window.back), the last column is labelled with its time too.
std::string render_time_scale(size_t width, uint64_t period_ns, TimelineWindow window = {});

// The window after a key: `columns` is the timelines' width. Back and
// forward move by half a width; the window never goes past the oldest value
// held (`held`) nor after now.
TimelineWindow timeline_back(TimelineWindow w, size_t columns, size_t held);
TimelineWindow timeline_forward(TimelineWindow w, size_t columns);
TimelineWindow timeline_zoom(TimelineWindow w, bool out);

// The lines of a frame fitted to a terminal of `columns` x `rows` cells.
std::vector<std::string> render_frame(const ViewFrame &frame, int columns, int rows);

// Number of character cells a UTF-8 text takes (one per code point).
size_t display_width(const std::string &text);
// The text cut to at most `width` cells.
std::string fit(const std::string &text, size_t width);

}  // namespace host
