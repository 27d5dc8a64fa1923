// Socket services of the Modbus server (platform/sockets.h): poll(2) over
// the connections, close(2), getsockname(2).
#include "platform/sockets.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// Waits until connections have something to read, closes sockets, and reports local ports and
// error codes. A caller must fetch plat_socket_error right after the failing call, before another
// call changes errno, and can then pass the code to the two tests.
int plat_sockets_wait_readable(const int *sockets, uint32_t count, uint32_t timeout_ms, uint8_t *readable) {
    std::vector<pollfd> fds(count);
    for (uint32_t i = 0; i < count; ++i) fds[i] = pollfd{sockets[i], POLLIN, 0};
    int n = poll(fds.data(), count, static_cast<int>(timeout_ms));
    if (n < 0) {
        // A signal ends the wait early and counts as nothing ready, not as a failure.
        if (errno != EINTR) return -1;
        n = 0;
    }
    int ready = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A hangup or error counts as readable, so that the caller's next read discovers it.
        readable[i] = n > 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
        ready += readable[i];
    }
    return ready;
}

void plat_socket_close(int socket) {
    if (socket >= 0) close(socket);
}

uint32_t plat_socket_port(int socket) {
    sockaddr_storage address = {};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) return 0;
    // The port is in network byte order: without ntohs, a little-endian machine would read 502 as
    // 62977.
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}

int plat_socket_error() { return errno; }
bool plat_socket_error_is_privilege(int code) { return code == EACCES || code == EPERM; }
bool plat_socket_error_is_in_use(int code) { return code == EADDRINUSE; }
