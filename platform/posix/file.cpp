// Files: the replacing rename, and the runtime's own files (the retain
// store's), opened only when they are regular files, so that a path that
// names a FIFO or a device can neither block the caller (a FIFO's open waits
// for a writer, a device's read may never end) nor take a save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
