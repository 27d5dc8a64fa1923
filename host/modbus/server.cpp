// The Modbus TCP server on libmodbus.
//
// One thread serves every connection: it waits until the listening socket or
// a client's can be read, and reads whole frames with libmodbus
// (modbus_receive). The mapping (map.h) decides each request; the answer is
// libmodbus's own (modbus_reply from a mapping filled, for the request's
// range only, from a copy of the image; modbus_reply_exception for a
// refusal). A write is answered once a cycle that ran with it has been
// traced, so that a client reading right after its write reads what it
// wrote (or the forced value that kept it out); should no trace come within
// the bound, it is answered anyway and applied when traces come again. The
// thread allocates the mapping once; the cycle thread never waits on it.
#include "host/modbus/server.h"

#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "host/modbus/exchange.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "platform/sockets.h"

namespace host {
namespace modbus {

namespace {

constexpr uint32_t kPollMs = 20;
// libmodbus waits this long for each further byte of a frame it began to
// read; a client that stalls mid-frame holds the thread at most so long per byte.
constexpr uint32_t kByteTimeoutUs = 100000;

struct Client {
    int socket = -1;
    int64_t last_ns = 0;  // its last request, or its connection
};

}  // namespace

// One run's server.
struct Server {
    ServerConfig config;
    NoteSink note = nullptr;
    void *note_context = nullptr;
    modbus_t *context = nullptr;
    modbus_mapping_t *mapping = nullptr;
    int listener = -1;
    std::vector<Client> clients;
    TalvaneHandle thread = nullptr;
    std::atomic<bool> stopping{false};
    bool said_full = false;
    TalvaneLock lock;  // guards `figures`
    ServerFigures figures;
    std::vector<uint8_t> image;  // the thread's copy
    Exchange *exchange = nullptr;  // from server_start
};

namespace {

void note(Server &server, const std::string &line) {
    if (server.note != nullptr) server.note(server.note_context, line);
}

void count(Server &server, uint64_t ServerFigures::*field) {
    plat_lock_enter(&server.lock);
    ++(server.figures.*field);
    plat_lock_leave(&server.lock);
}

// Fills the mapping's part that the answer reads from the image.
void fill(Server &server, const Decision &d) {
    const Map &map = *server.config.map;
    switch (d.read_table) {
        case Table::coils:
            read_bits(map, server.image.data(), d.read_table, d.read_first, d.read_count,
                      server.mapping->tab_bits + d.read_first);
            break;
        case Table::discrete_inputs:
            read_bits(map, server.image.data(), d.read_table, d.read_first, d.read_count,
                      server.mapping->tab_input_bits + d.read_first);
            break;
        case Table::holding_registers:
            read_registers(map, server.image.data(), d.read_table, d.read_first, d.read_count,
                           server.mapping->tab_registers + d.read_first);
            break;
        case Table::input_registers:
            read_registers(map, server.image.data(), d.read_table, d.read_first, d.read_count,
                           server.mapping->tab_input_registers + d.read_first);
            break;
    }
}

// How long a write's answer waits for the write to show: two cycles and
// the debugger thread's turn, with a floor for slow machines.
int64_t write_wait_ns(const Server &server) {
    const int64_t cycles = 4 * static_cast<int64_t>(server.config.period_ns);
    return cycles > 1000000000 ? cycles : 1000000000;
}

void answer(Server &server, const uint8_t *query, int length) {
    const int header = modbus_get_header_length(server.context);
    if (length <= header) return;
    exchange_image(server.exchange, &server.image);
    Decision d = decide(*server.config.map, server.image.data(), query + header, static_cast<size_t>(length - header),
                        server.config.read_only);
    count(server, &ServerFigures::requests);
    if (d.refused) {
        count(server, &ServerFigures::errors);
        modbus_reply_exception(server.context, query, d.exception);
        return;
    }
    if (!d.writes.empty()) {
        const uint64_t batch = exchange_write(server.exchange, d.writes);
        const int64_t deadline = plat_monotonic_ns() + write_wait_ns(server);
        while (!exchange_visible(server.exchange, batch) && plat_monotonic_ns() < deadline && !server.stopping.load()) {
            plat_sleep_ms(1);
        }
        exchange_image(server.exchange, &server.image);
    }
    if (d.reads) fill(server, d);
    modbus_reply(server.context, query, length, server.mapping);
}

void close_client(Server &server, size_t k) {
    plat_socket_close(server.clients[k].socket);
    server.clients.erase(server.clients.begin() + static_cast<long>(k));
}

void accept_client(Server &server) {
    int listener = server.listener;
    int socket = modbus_tcp_pi_accept(server.context, &listener);
    if (socket < 0) return;
    if (server.clients.size() >= kMaxClients) {
        plat_socket_close(socket);
        count(server, &ServerFigures::refused);
        if (!server.said_full) {
            server.said_full = true;
            note(server, "talvane: Modbus: a client was refused: " + std::to_string(kMaxClients) +
                 " are connected, the most served at once (said once)");
        }
        return;
    }
    server.clients.push_back(Client{socket, plat_monotonic_ns()});
    count(server, &ServerFigures::clients);
}

void serve_loop(void *context) {
    Server &server = *static_cast<Server *>(context);
    // However busy its clients keep it, the server must not take the
    // processor from the cycle thread or the debugger thread (which feeds
    // the image): it runs below them. Where the system refuses, it runs as is.
    plat_thread_lower_priority();
    std::vector<uint8_t> query(MODBUS_TCP_MAX_ADU_LENGTH);
    std::vector<int> sockets;
    std::vector<uint8_t> readable;
    while (!server.stopping.load()) {
        // No request is read before the first trace: until then the image
        // holds no cycle's values, and the requests wait in their sockets.
        const bool serving = exchange_image(server.exchange, &server.image);
        sockets.assign(1, server.listener);
        if (serving) {
            for (const Client &c : server.clients) sockets.push_back(c.socket);
        }
        readable.assign(sockets.size(), 0);
        if (plat_sockets_wait_readable(sockets.data(), static_cast<uint32_t>(sockets.size()), serving ? kPollMs : 5,
                                       readable.data()) < 0) {
            plat_sleep_ms(kPollMs);
            continue;
        }
        // Clients first (their positions are those of `sockets`), newest last.
        for (size_t i = sockets.size(); i-- > 1;) {
            if (readable[i] == 0) continue;
            const size_t k = i - 1;
            modbus_set_socket(server.context, server.clients[k].socket);
            const int length = modbus_receive(server.context, query.data());
            if (length < 0) {
                // The peer closed, or a frame libmodbus could not read.
                if (errno != ECONNRESET && errno != 0) count(server, &ServerFigures::errors);
                close_client(server, k);
                continue;
            }
            server.clients[k].last_ns = plat_monotonic_ns();
            if (length > 0) answer(server, query.data(), length);
        }
        if (readable[0] != 0) accept_client(server);
        const int64_t now = plat_monotonic_ns();
        for (size_t k = server.clients.size(); k-- > 0;) {
            if (now - server.clients[k].last_ns > static_cast<int64_t>(server.config.idle_drop_ms) * 1000000) {
                close_client(server, k);
                count(server, &ServerFigures::dropped);
            }
        }
    }
    for (const Client &c : server.clients) plat_socket_close(c.socket);
    server.clients.clear();
}

}  // namespace

Server *server_listen(const ServerConfig &config, uint32_t *bound_port, std::string *error) {
    std::unique_ptr<Server> made = std::make_unique<Server>();
    Server &server = *made;
    server.config = config;
    plat_lock_init(&server.lock);
    server.figures = ServerFigures();
    const std::string service = std::to_string(config.port);
    server.context = modbus_new_tcp_pi(config.address.c_str(), service.c_str());
    if (server.context == nullptr) {
        *error = "--modbus: cannot set up a server on " + config.address + ": " + modbus_strerror(errno);
        return nullptr;
    }
    modbus_set_byte_timeout(server.context, 0, kByteTimeoutUs);
    server.listener = modbus_tcp_pi_listen(server.context, static_cast<int>(kMaxClients));
    if (server.listener < 0) {
        const int code = plat_socket_error();
        std::string where = config.address + " port " + service;
        if (plat_socket_error_is_privilege(code)) {
            *error = "--modbus: may not listen on " + where + ": ports below 1024 (Modbus's own is 502) need "
                     "privileges; run talvane as root, give it the capability (sudo setcap "
                     "cap_net_bind_service+ep talvane), or use a port above 1023";
        } else if (plat_socket_error_is_in_use(code)) {
            *error = "--modbus: " + where + " is in use by another program";
        } else {
            *error = "--modbus: cannot listen on " + where + ": " + modbus_strerror(code);
        }
        modbus_free(server.context);
        server.context = nullptr;
        return nullptr;
    }
    server.mapping = modbus_mapping_new(static_cast<int>(kAddressCount), static_cast<int>(kAddressCount),
                                        static_cast<int>(kAddressCount), static_cast<int>(kAddressCount));
    if (server.mapping == nullptr) {
        *error = "--modbus: out of memory for the server's tables";
        server_stop(&server);
        return nullptr;
    }
    *bound_port = plat_socket_port(server.listener);
    return made.release();
}

bool server_start(Server *s, Exchange *exchange, NoteSink note, void *note_context) {
    Server &server = *s;
    if (server.context == nullptr) return false;
    server.exchange = exchange;
    server.note = note;
    server.note_context = note_context;
    server.stopping.store(false);
    server.thread = plat_thread_start_with(serve_loop, &server);
    return server.thread != nullptr;
}

void server_stop(Server *s) {
    Server &server = *s;
    if (server.thread != nullptr) {
        server.stopping.store(true);
        plat_thread_join(server.thread);
        plat_thread_close(server.thread);
        server.thread = nullptr;
    }
    if (server.listener >= 0) plat_socket_close(server.listener);
    server.listener = -1;
    if (server.mapping != nullptr) modbus_mapping_free(server.mapping);
    server.mapping = nullptr;
    if (server.context != nullptr) {
        modbus_free(server.context);
        server.context = nullptr;
    }
}

void server_free(Server *server) {
    if (server == nullptr) return;
    server_stop(server);
    plat_lock_destroy(&server->lock);
    delete server;
}

ServerFigures server_figures(Server *s) {
    Server &server = *s;
    plat_lock_enter(&server.lock);
    ServerFigures f = server.figures;
    plat_lock_leave(&server.lock);
    return f;
}

}  // namespace modbus
}  // namespace host
