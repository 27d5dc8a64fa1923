// The console: is a stream a terminal, and how large is it.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host_services.h"

namespace {
// Tells whether an output stream is a terminal and how large, and reads keys from standard input
// without waiting. plat_console_keys_begin saves the terminal's settings in `saved` and sets
// `keys_on`; until then plat_console_keys_read returns 0, and plat_console_keys_end restores what
// was saved.
int descriptor_of(int stream) { return stream == 2 ? STDERR_FILENO : STDOUT_FILENO; }
}  // namespace

bool plat_console_is_terminal(int stream) { return isatty(descriptor_of(stream)) == 1; }

bool plat_console_size(int stream, int *columns, int *rows) {
    winsize size = {};
    if (ioctl(descriptor_of(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

namespace {
bool keys_on = false;
termios saved = {};
}  // namespace

bool plat_console_keys_begin() {
    // A second begin must not save again: it would store the changed mode over the original
    // settings.
    if (keys_on) return true;
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios raw = saved;
    // ISIG stays as it was, so Ctrl-C can still raise its signal.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With VMIN and VTIME both 0, a read returns at once, even with no key.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    keys_on = true;
    return true;
}

bool plat_console_keys_available() {
    termios mode = {};
    return isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &mode) == 0;
}

uint32_t plat_console_keys_read(char *out, uint32_t size) {
    if (!keys_on || size == 0) return 0;
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return 0;
    ssize_t n = read(STDIN_FILENO, out, size);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void plat_console_keys_end() {
    if (!keys_on) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    keys_on = false;
}
