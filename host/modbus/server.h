// The Modbus TCP server: libmodbus on a thread of its own, answering each
// request from the process image and queuing its writes (exchange.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/modbus/exchange.h"
#include "host/modbus/map.h"

namespace host {
namespace modbus {

constexpr uint32_t kMaxClients = 16;        // a 17th connection is refused
constexpr uint32_t kIdleDropMs = 60000;     // a client silent this long is dropped

// A line for the run's output (refusals, drops), from the server's thread.
using NoteSink = void (*)(void *context, const std::string &line);

struct ServerConfig {
    std::string address = "127.0.0.1";
    uint32_t port = 0;            // 0: a free one
    bool read_only = false;
    const Map *map = nullptr;     // must outlive the server
    uint64_t period_ns = 1000000; // the cycle, for how long a write may take to show
    uint32_t idle_drop_ms = kIdleDropMs;
};

struct ServerFigures {
    uint64_t requests = 0;   // requests answered, refusals included
    uint64_t errors = 0;     // refused with an exception, or frames libmodbus could not read
    uint64_t clients = 0;    // connections served
    uint64_t refused = 0;    // connections refused, over the limit
    uint64_t dropped = 0;    // clients dropped as idle
};

// One run's server; its thread gets it as its context.
struct Server;

// Binds the listening socket (before the run starts, so that a port in use
// is an error before anything runs). `bound_port` is the port it got. Null
// with `error`; else the caller's until server_free.
Server *server_listen(const ServerConfig &config, uint32_t *bound_port, std::string *error);
// Starts serving from `exchange` (which must outlive the thread), once the
// located variables are registered. `note` (may be null) gets the server's
// lines; its context must outlive the server.
bool server_start(Server *server, Exchange *exchange, NoteSink note, void *note_context);
// Ends the thread and closes every connection (also without server_start);
// the figures stay.
void server_stop(Server *server);
// Stops it if need be and frees it (nothing for null).
void server_free(Server *server);
ServerFigures server_figures(Server *server);

}  // namespace modbus
}  // namespace host
