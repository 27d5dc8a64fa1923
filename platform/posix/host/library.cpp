// Loading a library at run time, and finding files beside the program.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_services.h"
#include "platform/posix/host/linux.h"

namespace {

void copy_text(char *out, uint32_t size, const char *text) {
    if (size == 0) return;
    size_t n = text != nullptr ? strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n > 0) memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

PlatLibrary *plat_library_open(const char *path, char *error, uint32_t error_size) {
    // RTLD_NOW: a library with an unresolved symbol fails here, at load,
    // rather than in the middle of a run. RTLD_LOCAL: its names stay its own.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        copy_text(error, error_size, dlerror());
        return nullptr;
    }
    copy_text(error, error_size, "");
    return static_cast<PlatLibrary *>(handle);
}

void *plat_library_symbol(PlatLibrary *library, const char *name) {
    if (library == nullptr) return nullptr;
    return dlsym(library, name);
}

void plat_library_close(PlatLibrary *library) {
    if (library != nullptr) dlclose(library);
}

bool plat_program_directory(char *out, uint32_t size) {
    char path[4096];
    if (!posix::program_path(path, sizeof path)) return false;
    char *slash = strrchr(path, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    if (strlen(path) + 1 > size) return false;
    copy_text(out, size, path);
    return true;
}

bool plat_file_readable(const char *path) { return access(path, R_OK) == 0; }
