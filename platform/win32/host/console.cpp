// The console: is a stream a terminal, and how large is it.
//
// The live view draws with terminal escape sequences and UTF-8 block
// characters. A Windows console counts as a terminal only when it accepts
// escape sequences (virtual terminal processing, Windows 10 and later);
// its output code page is then set to UTF-8. Any other console, a pipe or a
// file gets plain lines.
#include <windows.h>

#include "platform/host_services.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {
HANDLE handle_of(int stream) { return GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }
}  // namespace

bool plat_console_is_terminal(int stream) {
    HANDLE handle = handle_of(stream);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    if (GetFileType(handle) != FILE_TYPE_CHAR || GetConsoleMode(handle, &mode) == FALSE) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == FALSE) {
        return false;
    }
    SetConsoleOutputCP(CP_UTF8);
    return true;
}

bool plat_console_size(int stream, int *columns, int *rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(handle_of(stream), &info) == FALSE) return false;
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (width <= 0) return false;
    *columns = width;
    *rows = height;
    return true;
}

// Keys in the live view are not read from a Windows console yet: the view
// stays read-only there.
bool plat_console_keys_begin() { return false; }
bool plat_console_keys_available() { return false; }
uint32_t plat_console_keys_read(char *, uint32_t) { return 0; }
void plat_console_keys_end() {}
