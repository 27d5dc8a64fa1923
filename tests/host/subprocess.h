// Running the built talvane program as a subprocess, for tests: its exit
// status and everything it wrote, with a time limit. The process starts
// through tests/support/child_process.h, the suite's one spawner.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/child_process.h"

// Starts a child program with its output on two pipes, gathers both streams and turns its end into
// a result. start_process hands a Process to pump_process, which may be called again and again
// with different conditions, and finish_process then drains the rest, reaps the child and reports.
// run_process joins start and finish for tests that need nothing in between. The remaining helpers
// give tests a scratch directory and whole-file reads and writes.
struct ProcessResult {
    int exit_code = -1;   // when it exited
    int signal = 0;       // when a signal ended it
    bool timed_out = false;
    std::string out;
    std::string err;
};

// A child and the parent's ends of its pipes. finish_process takes a negative pid as not started;
// a descriptor of -1 is a closed stream, which pump_process skips.
struct Process {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string out;
    std::string err;
};

// Milliseconds for measuring deadlines, unaffected by changes to the wall clock: 2 s and 345678901
// ns give 2345.
inline int64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Starts `program` with `args` in directory `cwd`.
inline Process start_process(const std::string &program, const std::vector<std::string> &args,
                             const std::string &cwd) {
    Process p;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return p;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // With an empty `cwd` the child stays in the test's own directory.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    p.pid = spawn_child(program, args, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the write ends, or reading would never meet the end of
    // the stream after the child exits.
    close(out[1]);
    close(err[1]);
    p.out_fd = out[0];
    p.err_fd = err[0];
    return p;
}

// Reads what the process wrote until `until` returns true, both streams are
// closed, or `timeout_ms` passed. Returns whether `until` was met.
template <typename Until>
bool pump_process(Process *p, int timeout_ms, Until until) {
    int64_t deadline = monotonic_ms() + timeout_ms;
    while (!until()) {
        if (p->out_fd < 0 && p->err_fd < 0) return false;
        // Taken afresh each round, so a child that keeps writing small pieces cannot stretch the
        // limit.
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) return false;
        // poll ignores an entry with a negative descriptor, so one closed stream does not hinder
        // reading the other. Reading both together keeps the child from blocking on a full pipe.
        pollfd fds[2] = {{p->out_fd, POLLIN, 0}, {p->err_fd, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? p->out : p->err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                (k == 0 ? p->out_fd : p->err_fd) = -1;
            }
        }
    }
    return true;
}

// Collects the output until the process ends (killed after timeout_ms).
inline ProcessResult finish_process(Process p, int timeout_ms) {
    ProcessResult r;
    if (p.pid < 0) {
        r.err = "cannot start the program";
        return r;
    }
    // The condition is never met, so this ends only when both streams are closed or the time is
    // up; a stream still open afterwards therefore means a timeout.
    pump_process(&p, timeout_ms, [] { return false; });
    if (p.out_fd >= 0 || p.err_fd >= 0) {
        kill(p.pid, SIGKILL);
        r.timed_out = true;
        if (p.out_fd >= 0) close(p.out_fd);
        if (p.err_fd >= 0) close(p.err_fd);
    }
    int status = 0;
    // Reaps the child. After the kill above, `signal` becomes SIGKILL and `exit_code` stays -1.
    waitpid(p.pid, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = p.out;
    r.err = p.err;
    return r;
}

inline ProcessResult run_process(const std::string &program, const std::vector<std::string> &args,
                                 const std::string &cwd, int timeout_ms = 120000) {
    return finish_process(start_process(program, args, cwd), timeout_ms);
}

// A fresh temporary directory of the test's own, removed with its files.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/talvane-host-XXXXXX";
        // mkdtemp fills in the X's in place. If it fails, /tmp itself is used, and the destructor
        // must then leave it alone.
        path = mkdtemp(name) != nullptr ? name : "/tmp";
    }
    ~TempDir() {
        std::error_code ignored;
        if (path != "/tmp") std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// A file that cannot be opened reads as empty text; file_exists tells the two apart.
inline std::string read_file(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

inline void write_file(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

inline bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }
