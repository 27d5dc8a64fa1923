// Loading a library at run time, and finding files beside the program.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/host_services.h"

namespace {

// Cuts the text to fit and ends it with a zero: "abcdef" into a size of 4 gives "abc". A null text
// counts as empty, and a size of 0 writes nothing.
void copy_text(char *out, uint32_t size, const char *text) {
    if (size == 0) return;
    size_t n = text != nullptr ? strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n > 0) memcpy(out, text, n);
    out[n] = '\0';
}

// The system's text for an error code, without its line end.
void describe_error(DWORD code, char *out, uint32_t size) {
    char text[512];
    // No arguments are passed for insert marks such as %1, so the flag leaves them in the text as
    // they are.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    if (n == 0) n = static_cast<DWORD>(snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code)));
    // The trimming above only lowers n; this zero is what cuts the line end off.
    text[n < sizeof text ? n : sizeof text - 1] = '\0';
    copy_text(out, size, text);
}

}  // namespace

PlatLibrary *plat_library_open(const char *path, char *error, uint32_t error_size) {
    // Every import of the library is bound at load: one that cannot be
    // resolved fails here, not in the middle of a run.
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        describe_error(GetLastError(), error, error_size);
        return nullptr;
    }
    copy_text(error, error_size, "");
    // The returned pointer is the module handle itself under another type, so symbol lookup and
    // closing just cast it back.
    return reinterpret_cast<PlatLibrary *>(module);
}

void *plat_library_symbol(PlatLibrary *library, const char *name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void plat_library_close(PlatLibrary *library) {
    if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

bool plat_program_directory(char *out, uint32_t size) {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A return equal to the buffer size means the path was cut short.
    if (n == 0 || n >= sizeof path) return false;
    path[n] = '\0';
    char *slash = strrchr(path, '\\');
    char *other = strrchr(path, '/');
    // The later separator wins: "C:\a/b.exe" has them at 2 and 4, which leaves "C:\a".
    if (other != nullptr && (slash == nullptr || other > slash)) slash = other;
    if (slash == nullptr) return false;
    *slash = '\0';
    // Refused here because copy_text would silently shorten the directory.
    if (strlen(path) + 1 > size) return false;
    copy_text(out, size, path);
    return true;
}

// Tests by really opening the file; sharing every access keeps another program's open handle from
// failing the test needlessly.
bool plat_file_readable(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}
