// Files: the replacing rename, and fsync of a file and of the directory that
// holds it, by name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/last_error.h"

// POSIX rename replaces an existing target atomically.
bool plat_file_replace(const char *from, const char *to) { return std::rename(from, to) == 0; }

namespace {

// Opens `path` with `flags`, fsyncs it and closes it again; an interrupted
// fsync is retried.
bool sync_path(const char *path, int flags) {
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        posix::set_last_error(errno);
        return false;
    }
    int rc;
    do {
        rc = fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int error = rc != 0 ? errno : 0;
    close(fd);
    if (rc != 0) {
        posix::set_last_error(error);
        return false;
    }
    return true;
}

}  // namespace

bool plat_file_sync(const char *path) {
    if (path == nullptr) {
        posix::set_last_error(EINVAL);
        return false;
    }
    // fsync needs no write access: a read-only descriptor syncs the file's
    // data and size like any other.
    return sync_path(path, O_RDONLY);
}

bool plat_directory_sync(const char *path) {
    if (path == nullptr) {
        posix::set_last_error(EINVAL);
        return false;
    }
    const char *slash = strrchr(path, '/');
    std::string directory = ".";
    if (slash == path) {
        directory = "/";
    } else if (slash != nullptr) {
        directory.assign(path, static_cast<size_t>(slash - path));
    }
    return sync_path(directory.c_str(), O_RDONLY | O_DIRECTORY);
}
