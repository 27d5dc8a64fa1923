// Running a test program again as a child process, for tests that need a
// fresh process (a restore after a restart, a save killed half-way): the
// program's own path, a child started with extra environment variables,
// waiting for it and killing it. The one place of the suite that starts
// processes, in the form of each system: the host program's tests
// (tests/host/subprocess.h) start theirs through spawn_child too.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Annotation macros of the Windows headers that clash with the names of
// application records (TON.IN).
#undef IN
#undef OUT
#undef OPTIONAL
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char **environ;
#endif

struct ChildProcess {
#if defined(_WIN32)
    HANDLE process = nullptr;
#else
    pid_t pid = -1;
#endif
    bool started() const {
#if defined(_WIN32)
        return process != nullptr;
#else
        return pid > 0;
#endif
    }
};

using Environment = std::vector<std::pair<std::string, std::string>>;

#if !defined(_WIN32)
// Starts `program` with `args`, the environment of this process plus
// `extra` and the file actions given (redirections, a directory to start
// in): its process id, or -1 when it cannot be started.
inline pid_t spawn_child(const std::string &program, const std::vector<std::string> &args, const Environment &extra,
                         const posix_spawn_file_actions_t *actions) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> added;
    for (const auto &e : extra) added.push_back(e.first + "=" + e.second);
    std::vector<char *> envp;
    for (std::string &e : added) envp.push_back(&e[0]);
    for (char **e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}
#endif

// The path of the running program.
inline std::string own_program() {
#if defined(_WIN32)
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

// Starts `program` with `args` and the environment of this process plus
// `extra`; its standard output and error go to the file `output` when one
// is named.
inline ChildProcess start_child(const std::string &program, const std::vector<std::string> &args,
                                const Environment &extra, const std::string &output = "") {
    ChildProcess child;
#if defined(_WIN32)
    // The arguments here are test filters and paths without quotes.
    std::string command = "\"" + program + "\"";
    for (const std::string &a : args) command += " \"" + a + "\"";
    std::string block;
    for (const auto &e : extra) block += e.first + "=" + e.second + '\0';
    char *inherited = GetEnvironmentStringsA();
    for (const char *e = inherited; *e != '\0'; e += strlen(e) + 1) block += std::string(e) + '\0';
    FreeEnvironmentStringsA(inherited);
    block += '\0';
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!output.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return child;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = file;
        startup.hStdError = file;
    }
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, file != INVALID_HANDLE_VALUE, 0, &block[0],
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        child.process = info.hProcess;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    child.pid = spawn_child(program, args, extra, &actions);
    posix_spawn_file_actions_destroy(&actions);
#endif
    return child;
}

// Waits for the child to end: its exit code, or -1 when it did not exit
// normally (killed).
inline int wait_child(ChildProcess *child) {
    if (!child->started()) return -1;
#if defined(_WIN32)
    WaitForSingleObject(child->process, INFINITE);
    DWORD code = 0;
    bool got = GetExitCodeProcess(child->process, &code) != FALSE;
    CloseHandle(child->process);
    child->process = nullptr;
    return got ? static_cast<int>(code) : -1;
#else
    int status = 0;
    pid_t pid = child->pid;
    child->pid = -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Ends the child at once, as a crash or a power cut would: no handler runs,
// no file is flushed or closed.
inline void kill_child(ChildProcess *child) {
    if (!child->started()) return;
#if defined(_WIN32)
    TerminateProcess(child->process, 9);
#else
    kill(child->pid, SIGKILL);
#endif
}
