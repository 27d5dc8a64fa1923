// The console: is a stream a terminal, and how large is it.
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host.h"

namespace {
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
