// Running other programs on POSIX systems: posix_spawnp with the child's
// standard output and error on one pipe that the caller drains.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host_services.h"
#include "platform/process.h"

extern char **environ;

int plat_process_run(const std::vector<std::string> &argv, std::string *output, std::string *error) {
    if (argv.empty()) {
        *error = "no program to run";
        return -1;
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    int fds[2];
    // Close-on-exec, so that a child started by another thread at the same
    // moment does not inherit this pipe and hold its end open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        char text[128];
        plat_error_text(errno, text, sizeof text);
        *error = std::string("cannot make a pipe: ") + text;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies; the originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        char text[128];
        plat_error_text(rc, text, sizeof text);
        *error = "cannot run " + argv[0] + ": " + text;
        return -1;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = "lost the child process of " + argv[0];
            return -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

const char *plat_environment(const char *name) { return getenv(name); }
