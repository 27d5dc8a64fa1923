// Files: the replacing rename, fsync of a file and of the directory that
// holds it, by name, and the runtime's own files (the retain store's),
// opened only when they are regular files, so that a path that names a FIFO
// or a device can neither block the caller (a FIFO's open waits for a
// writer, a device's read may never end) nor take a save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/last_error.h"

// POSIX rename replaces an existing target atomically.
bool plat_file_replace(const char *from, const char *to) { return std::rename(from, to) == 0; }

FILE *plat_file_open_regular(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int flags;
    if (strcmp(mode, "rb") == 0) {
        flags = O_RDONLY;
    } else if (strcmp(mode, "wb+") == 0) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        errno = EINVAL;
        return nullptr;
    }
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for
    // its other end; the descriptor is checked before anything is read.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        posix::set_last_error(errno);
        return nullptr;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int code = known ? EINVAL : errno;
        close(fd);
        posix::set_last_error(code);
        errno = code;
        return nullptr;
    }
    // A regular file never blocks; the stream gets the ordinary blocking mode.
    int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    FILE *file = fdopen(fd, mode);
    if (file == nullptr) {
        posix::set_last_error(errno);
        close(fd);
    }
    return file;
}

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
