// The platform layer's socket services for the host's Modbus server, whose
// connections libmodbus opens: waiting until any of them can be read,
// closing one, and the port a listening socket was bound to. POSIX only
// (platform/posix/host/sockets.cpp): the Windows host is built without the
// Modbus server.
#pragma once

#include <cstdint>

// Waits up to `timeout_ms` until one of `count` sockets can be read (or was
// closed by its peer); sets readable[i] to 1 for each such socket, 0 for the
// others. The number of readable sockets, 0 on the timeout, -1 on a failure
// (an interrupted wait counts as a timeout).
int plat_sockets_wait_readable(const int *sockets, uint32_t count, uint32_t timeout_ms, uint8_t *readable);
// Closes a socket (a negative one is ignored).
void plat_socket_close(int socket);
// The local port a socket is bound to, 0 when it cannot be read.
uint32_t plat_socket_port(int socket);
// The last socket failure's code (errno), and whether it was a refusal of
// the port's privileges or a port in use.
int plat_socket_error();
bool plat_socket_error_is_privilege(int code);
bool plat_socket_error_is_in_use(int code);
