// The platform layer's services for host programs: loading a library, stop
// requests, the console and the environment. The runtime library
// uses none of them and does not contain them; each backend implements them
// in its host/ subfolder (platform/posix/host/).
#pragma once

#include <cstdint>
#include <ctime>

// A library loaded at run time. Opaque.
struct PlatLibrary;
// Loads the library at `path` with every symbol bound at once. Null on
// failure, with the loader's reason in `error` (always NUL-terminated).
PlatLibrary *plat_library_open(const char *path, char *error, uint32_t error_size);
// The address of the export `name`, or null when the library has none.
void *plat_library_symbol(PlatLibrary *library, const char *name);
// Unloads a library (null is ignored).
void plat_library_close(PlatLibrary *library);
// Writes the directory of the running program's file into `out` (no trailing
// separator). False when it cannot be found or does not fit.
bool plat_program_directory(char *out, uint32_t size);
// Whether a file exists at `path` and can be read.
bool plat_file_readable(const char *path);
// Whether two paths name the same file: the same file when both exist (links
// included), else the same resolved path.
bool plat_same_file(const char *a, const char *b);

// File names of this system. The characters that end a directory name in a
// path ("/"; on Windows "\\/"), the one written between a directory and a
// name, and the prefix and suffix around a library's name in its file name
// ("lib" and ".so"; "" and ".dll").
const char *plat_path_separators();
char plat_path_separator();
const char *plat_library_prefix();
const char *plat_library_suffix();

// The system's words for an error code ("No such file
// or directory"), always NUL-terminated.
void plat_error_text(int code, char *out, uint32_t size);

// Why the system refused a privilege with the error code `error`, and how
// to get it, each as a sentence without its full stop.
enum class PlatPrivilege { realtime_priority, memory_lock };
void plat_privilege_refusal(PlatPrivilege what, int error, char *why, uint32_t why_size, char *how,
                            uint32_t how_size);

// The working directory: the current one into `out` (false when it does
// not fit or cannot be read); changing it (false with the system's error
// code in `error` when it refuses, such as a directory that does not exist). Whether
// a path is absolute (a relative one is taken from the working directory).
bool plat_current_directory(char *out, uint32_t size);
bool plat_change_directory(const char *path, int *error);
bool plat_path_is_absolute(const char *path);

// The local time of `seconds` since 1970-01-01 UTC. Safe for concurrent
// callers. False when the system cannot convert it.
bool plat_local_time(int64_t seconds, struct tm *out);

// Stop requests: the interrupt and terminate signals (Ctrl-C, kill) and the
// hangup of a closed terminal (SIGHUP; on Windows the console's close,
// log-off and shut-down events). After install, the first request is
// recorded and an interrupt's or terminate's default action is restored, so
// that a second one ends the process at once; hangups and console ends
// never cut a stop short. The install also makes a write to a closed pipe
// fail with an error instead of ending the process (SIGPIPE ignored). False
// when the handlers cannot be installed.
bool plat_stop_requests_install();
// What the first stop request was, for the run's summary: "stop signal"
// (interrupt, terminate, Ctrl-Break), "hangup", "console closed", "log-off"
// or "shut-down"; null before any request.
const char *plat_stop_request_reason();
// Waits up to timeout_ms for a stop request; true once one has arrived
// (at once for every later call).
bool plat_stop_requested_wait(uint32_t timeout_ms);

// Lowers the calling thread below the default priority, so that a busy
// service thread (the Modbus server) yields to the cycle thread and the
// debugger thread, which run at the default priority or above. False when
// the system does not let it.
bool plat_thread_lower_priority();

// Console: stream 1 is standard output, 2 standard error.
bool plat_console_is_terminal(int stream);
// The terminal's size in character cells; false when unknown.
bool plat_console_size(int stream, int *columns, int *rows);

// Keys from the terminal on standard input, for the live view. Begin puts
// the terminal in key-by-key mode without echo (signal keys such as Ctrl-C
// keep working); false when standard input is no terminal. Read takes what
// has been typed, without waiting: the bytes as the terminal sends them
// (an arrow is an escape sequence), 0 for none. End restores the terminal
// as it was; call it before the program ends.
bool plat_console_keys_begin();
// Whether plat_console_keys_begin would get keys: standard input is a
// terminal whose mode can be read. Changes nothing.
bool plat_console_keys_available();
uint32_t plat_console_keys_read(char *out, uint32_t size);
void plat_console_keys_end();

// Sets an environment variable of the process (for libraries it loads);
// a null value removes it.
bool plat_set_environment(const char *name, const char *value);
