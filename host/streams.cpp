// Standard output and standard error of a run: a write that fails (EPIPE
// once SIGPIPE is ignored, EIO from a terminal that hung up) marks the
// stream lost for the rest of the run; see streams.h.
#include "host/streams.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {

namespace {
std::atomic<bool> out_lost{false};
}  // namespace

bool flush_stdout() {
    if (out_lost.load()) return false;
    errno = 0;
    if (fflush(stdout) == 0 && ferror(stdout) == 0) return true;
    const int code = errno;
    if (!out_lost.exchange(true)) {
        // The C library's words for its own error code (errno, on every
        // system; only the main thread writes the view).
        const char *why = code != 0 ? std::strerror(code) : "an error";
        fprintf(stderr, "talvane: standard output failed (%s); the run goes on without its view\n", why);
        fflush(stderr);
    }
    return false;
}

bool stdout_lost() { return out_lost.load(); }

bool stderr_lost() { return ferror(stderr) != 0; }

FILE *summary_stream() { return out_lost.load() ? stderr : stdout; }

}  // namespace host
