// The web monitor's server: HTTP and WebSocket on one port (Boost.Beast),
// on one thread that never blocks on a socket.
//
// Connections hold slots only once they prove themselves. A new connection
// is pending until it has sent a complete request that passes the access
// check; pending connections have a short deadline for that request and a
// budget of their own, and when that budget is full the oldest pending
// connection that has nothing waiting to be read makes room for the newest
// (one whose request has arrived, but not yet been read, is kept). So
// connections that send nothing, or a header byte now and then, come and go
// without keeping a client that sends its request at once from being
// served. The 64 slots are for the connections whose request passed (HTTP
// keep-alive and WebSocket clients, these at most 32); a WebSocket client
// that stops reading is dropped by the stall rule of clients.h, and gives
// way earlier to a new client while the WebSocket slots are full.
#include "host/monitor/monitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "host/monitor/access.h"
#include "host/monitor/clients.h"
#include "host/monitor/control.h"
#include "host/monitor/hub.h"
#include "host/monitor/messages.h"
#include "host/monitor/page.h"
#include "host/set_once.h"
#include "platform/platform.h"

namespace host {
namespace monitor {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr auto kTick = std::chrono::milliseconds(100);   // the pace of updates
constexpr size_t kRingSamples = 4096;                    // 82 s at the bell's 20 ms
constexpr size_t kRingBytesMax = 16u << 20;
constexpr size_t kLogRecords = 1000;
constexpr size_t kMaxSessions = 64;                      // proven HTTP and WebSocket connections at once
constexpr size_t kMaxPending = 128;                      // connections yet to send a request that passes
constexpr auto kPendingDeadline = std::chrono::seconds(3);  // for a pending connection's whole request
constexpr int64_t kPendingGraceNs = 250000000;           // a new connection's time to send its request
constexpr auto kKeepAliveDeadline = std::chrono::seconds(30);
constexpr size_t kMaxWebSockets = 32;                    // of the slots, so that plain requests keep some
constexpr int64_t kWsEvictNs = 1000000000;               // a WebSocket this long without progress may give way
constexpr int64_t kWsSilentNs = 2000000000;              // or this long without saying it read anything
constexpr uint32_t kBodyLimit = 16384;
constexpr int kSendBuffer = 64 * 1024;                   // bytes, per WebSocket client
constexpr size_t kFrameBytes = 16 * 1024;                // a message goes out in frames of this size

struct WsSession;
struct HttpSession;

}  // namespace

// One monitor: its server, its hub and its figures. Everything the server
// thread runs reaches it through the handlers' own pointer.
struct Server {
    MonitorConfig config;
    AccessPolicy policy;
    ClientPolicy client_policy;
    Hub hub;
    std::string hello;
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> timer;
    std::vector<std::weak_ptr<WsSession>> clients;  // server thread only
    size_t sessions = 0;                             // proven connections; server thread only
    size_t websockets = 0;                           // open WebSocket clients; server thread only
    std::deque<std::weak_ptr<HttpSession>> pending;  // pending connections, oldest first; server thread only
    TalvaneHandle thread = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> started{false};
    uint32_t tick_before = 0;
    int64_t started_ns = 0;
    // Trace files: the bytes complete at the run's last flush (the run's
    // main thread writes, the server thread reads).
    std::atomic<uint64_t> vcd_bytes{0};
    std::atomic<uint64_t> csv_bytes{0};
    // Figures.
    std::atomic<uint64_t> connections{0}, messages{0}, coalesced{0}, dropped{0}, lost{0};
    // One-cycle writes (the page's Set, --set), by field: server thread only.
    SetOnce set_once;
    std::unique_ptr<net::steady_timer> set_timer;
    bool set_timer_armed = false;
};

namespace {

// Common to the HTTP answers, the downloads and the WebSocket handshake, so a header added here
// reaches all three.
void add_headers(http::fields &fields) {
    fields.set(http::field::server, "talvane");
    fields.set(http::field::cache_control, "no-store");
    fields.set("X-Content-Type-Options", "nosniff");
    // No other page may frame the monitor and trick clicks into it.
    fields.set("X-Frame-Options", "DENY");
    fields.set("Content-Security-Policy", "frame-ancestors 'none'");
    // The page's address carries the token in its query; without this header a browser could pass
    // it on as the referrer.
    fields.set("Referrer-Policy", "no-referrer");
}

http::response<http::string_body> text_response(unsigned version, bool keep_alive, http::status status,
                                                const std::string &type, std::string body) {
    http::response<http::string_body> res{status, version};
    add_headers(res.base());
    res.set(http::field::content_type, type);
    res.keep_alive(keep_alive);
    res.body() = std::move(body);
    // Sets Content-Length from the body, so it has to follow the assignment of the body.
    res.prepare_payload();
    return res;
}

http::response<http::string_body> json_error(unsigned version, bool keep_alive, int status, const std::string &text) {
    return text_response(version, keep_alive, static_cast<http::status>(status), "application/json", error_body(text));
}

// Gathers what the access check looks at. `write` is true for the /api/ paths that change
// something, and false for pages, downloads and the upgrade.
AccessRequest access_request(const http::request<http::string_body> &req, bool write) {
    AccessRequest a;
    a.host = std::string(req[http::field::host]);
    auto origin = req.find(http::field::origin);
    // Kept apart from the text, so that a request without an Origin header differs from one whose
    // Origin is empty.
    a.has_origin = origin != req.end();
    if (a.has_origin) a.origin = std::string(origin->value());
    auto token = req.find("X-Talvane-Token");
    // The header wins over the query parameter. The query form is needed because a browser cannot
    // add a header of its own when it opens an address, follows a download link or starts a
    // WebSocket.
    a.token = token != req.end() ? std::string(token->value())
                                 : query_parameter(std::string(req.target()), "token");
    a.write = write;
    return a;
}

// A writing request, checked and applied. Returns the response body.
uint32_t tick_now(Server *server) {
    const uint32_t *tick = server->config.exports->tick;
    return tick != nullptr ? __atomic_load_n(tick, __ATOMIC_ACQUIRE) : 0;
}

void poll_sets(Server *server);

// Looks at the one-cycle writes about twice a cycle while any waits.
void arm_set_timer(Server *server) {
    if (server->set_timer_armed || !set_once_waiting(server->set_once)) return;
    server->set_timer_armed = true;
    const uint64_t half_period_us = std::max<uint64_t>(500, server->config.period_ns / 2000);
    server->set_timer->expires_after(std::chrono::microseconds(half_period_us));
    server->set_timer->async_wait([server](beast::error_code ec) {
        server->set_timer_armed = false;
        if (!ec) poll_sets(server);
    });
}

void poll_sets(Server *server) {
    for (size_t field : set_once_due(&server->set_once, tick_now(server))) {
        Request release;
        release.kind = RequestKind::release;
        release.field = field;
        std::string ignored;  // a release is never refused
        apply_request(release, &server->hub, *server->config.exports, &ignored);
    }
    arm_set_timer(server);
}

void add_set_once(Server *server, size_t field, uint32_t tick) {
    set_once_add(&server->set_once, field, tick);
    arm_set_timer(server);
}

http::response<http::string_body> apply(Server *server, const http::request<http::string_body> &req, RequestKind kind) {
    unsigned v = req.version();
    bool ka = req.keep_alive();
    if (!server->running.load()) return json_error(v, ka, 503, "the run is not running");
    Request r;
    std::string error;
    if (!parse_request(kind, req.body(), *server->config.table, *server->config.layout, &r, &error)) {
        return json_error(v, ka, 400, error);
    }
    // The user's force or release decides over a pending one-cycle write.
    if (kind == RequestKind::force || kind == RequestKind::release) set_once_cancel(&server->set_once, r.field);
    if (!apply_request(r, &server->hub, *server->config.exports, &error)) return json_error(v, ka, 500, error);
    if (kind == RequestKind::set) add_set_once(server, r.field, tick_now(server));
    return text_response(v, ka, http::status::ok, "application/json", "{\"ok\":true}");
}

// ---- WebSocket clients -------------------------------------------------------

struct WsSession : std::enable_shared_from_this<WsSession> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    ClientCursor cursor;
    std::shared_ptr<const std::string> writing;
    size_t written = 0;  // bytes of `writing` gone out
    bool closed = false;
    int64_t read_ns = plat_monotonic_ns();  // the client's last message (its arrival until one comes)

    Server *server;

    WsSession(tcp::socket &&socket, Server *s) : ws(std::move(socket)), server(s) {
        server->sessions += 1;
        server->websockets += 1;
    }
    ~WsSession() {
        server->sessions -= 1;
        if (!closed) server->websockets -= 1;
    }

    void run(http::request<http::string_body> req) {
        beast::get_lowest_layer(ws).expires_never();
        // A small send buffer keeps what the system holds for a client that
        // stopped reading small too, and lets the stall show soon.
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().set_option(net::socket_base::send_buffer_size(kSendBuffer), ignored);
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.set_option(websocket::stream_base::decorator([](websocket::response_type &res) { add_headers(res.base()); }));
        ws.read_message_max(4096);
        ws.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->server->connections.fetch_add(1);
            self->server->clients.push_back(self);
            // The hello is on its way from now: the stall clock runs from
            // here, not from the first tick.
            client_send_started(&self->cursor, plat_monotonic_ns());
            self->send(std::make_shared<const std::string>(self->server->hello));
            self->read();
        });
    }

    // Reading keeps the control frames (ping, close) flowing. The page says
    // after each message it handled that it read it; any message counts as
    // such a sign, and its text is not looked at.
    void read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                self->close();
                return;
            }
            self->buffer.consume(self->buffer.size());
            self->read_ns = plat_monotonic_ns();
            self->read();
        });
    }

    // One message, in frames: each frame that has gone out is progress for
    // the stall rule, so a large hello to a slow reader is not taken for a
    // stall.
    void send(std::shared_ptr<const std::string> message) {
        if (closed) return;
        writing = std::move(message);
        written = 0;
        cursor.in_flight = true;
        ws.text(true);
        send_frame();
    }

    void send_frame() {
        const size_t n = std::min(kFrameBytes, writing->size() - written);
        const bool last = written + n == writing->size();
        ws.async_write_some(last, net::buffer(writing->data() + written, n),
                            [self = shared_from_this(), n, last](beast::error_code ec, size_t) {
                                if (ec || last) {
                                    self->writing.reset();
                                    client_sent(&self->cursor);
                                    if (ec) self->close();
                                    return;
                                }
                                self->written += n;
                                client_progress(&self->cursor, plat_monotonic_ns());
                                self->send_frame();
                            });
    }

    void close() {
        if (closed) return;
        closed = true;
        server->websockets -= 1;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

// Whether a new WebSocket client may join. While the WebSocket slots are
// full, one client gives way: one whose message has made no progress for a
// second (the stall rule, brought forward for a client that is waiting), or
// else one that has not said for two seconds that it read anything (the page
// says so after every message; a client that never reads never does), the
// one silent longest. So clients that do not read cannot keep out one that
// does; while every client reads, a new one is refused.
bool room_for_websocket(Server *server) {
    if (server->websockets < kMaxWebSockets) return true;
    const int64_t now = plat_monotonic_ns();
    std::shared_ptr<WsSession> stalled, silent;
    for (const std::weak_ptr<WsSession> &weak : server->clients) {
        std::shared_ptr<WsSession> s = weak.lock();
        if (!s || s->closed) continue;
        if (s->cursor.in_flight && now - s->cursor.sent_ns >= kWsEvictNs &&
            (!stalled || s->cursor.sent_ns < stalled->cursor.sent_ns)) {
            stalled = s;
        }
        if (now - s->read_ns >= kWsSilentNs && (!silent || s->read_ns < silent->read_ns)) silent = s;
    }
    std::shared_ptr<WsSession> leaving = stalled ? stalled : silent;
    if (!leaving) return false;
    server->dropped.fetch_add(1);
    leaving->close();
    return true;
}

// ---- HTTP ---------------------------------------------------------------------

struct Download {
    FILE *file = nullptr;
    uint64_t left = 0;
    std::vector<char> chunk = std::vector<char>(65536);
    http::response<http::buffer_body> res;
    std::optional<http::response_serializer<http::buffer_body>> serializer;
    ~Download() {
        if (file != nullptr) fclose(file);
    }
};

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::shared_ptr<http::response<http::string_body>> response;
    std::shared_ptr<Download> download;
    bool proven = false;   // a request passed the access check: the connection holds a slot
    bool closing = false;
    int64_t accepted_ns = plat_monotonic_ns();

    Server *server;

    HttpSession(tcp::socket &&socket, Server *s) : stream(std::move(socket)), server(s) {}
    ~HttpSession() {
        if (proven) server->sessions -= 1;
    }

    // Takes a slot for this connection once its request passed the access
    // check; false (the reply said why) when all slots are taken.
    bool prove(const http::request<http::string_body> &req);
    void read();
    void on_read(beast::error_code ec);
    void route(const http::request<http::string_body> &req);
    void reply(http::response<http::string_body> res);
    // The file as far as the last flush left it complete, sent in chunks:
    // a download takes one chunk of memory, whatever the file's size.
    void send_file(const http::request<http::string_body> &req, const std::string &path, uint64_t bytes,
                   const char *name, const char *type);
    void send_chunk();

    void close();
};

bool HttpSession::prove(const http::request<http::string_body> &req) {
    if (proven) return true;
    if (server->sessions >= kMaxSessions) {
        reply(json_error(req.version(), false, 503, "the monitor has too many clients; try again later"));
        return false;
    }
    proven = true;
    server->sessions += 1;
    stream.expires_after(kKeepAliveDeadline);
    return true;
}

void HttpSession::read() {
    parser.emplace();
    parser->body_limit(kBodyLimit);
    parser->header_limit(8192);
    // A pending connection has a few seconds for its whole request.
    if (proven) {
        stream.expires_after(kKeepAliveDeadline);
    } else {
        stream.expires_after(kPendingDeadline);
    }
    http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
        self->on_read(ec);
    });
}

void HttpSession::on_read(beast::error_code ec) {
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
        reply(json_error(11, false, 413, "the request is too large"));
        return;
    }
    if (ec) {
        close();
        return;
    }
    http::request<http::string_body> req = parser->release();
    if (websocket::is_upgrade(req)) {
        AccessResult access = check_access(server->policy, access_request(req, false));
        if (!access.allowed) {
            reply(json_error(req.version(), false, access.status, access.reason));
            return;
        }
        if (target_path(std::string(req.target())) != "/ws") {
            reply(json_error(req.version(), false, 404, "no such WebSocket"));
            return;
        }
        if ((!proven && server->sessions >= kMaxSessions) || !room_for_websocket(server)) {
            reply(json_error(req.version(), false, 503, "the monitor has too many clients; try again later"));
            return;
        }
        std::make_shared<WsSession>(stream.release_socket(), server)->run(std::move(req));
        return;
    }
    route(req);
}

void HttpSession::route(const http::request<http::string_body> &req) {
    const std::string path = target_path(std::string(req.target()));
    const unsigned v = req.version();
    const bool ka = req.keep_alive();
    RequestKind kind = RequestKind::force;
    bool is_api = true;
    if (path == "/api/force") kind = RequestKind::force;
    else if (path == "/api/release") kind = RequestKind::release;
    else if (path == "/api/set") kind = RequestKind::set;
    else if (path == "/api/trace") kind = RequestKind::trace;
    else if (path == "/api/log") kind = RequestKind::log;
    else is_api = false;

    AccessResult access = check_access(server->policy, access_request(req, is_api));
    if (!access.allowed) {
        // A refused connection stays pending: it is closed after the reply.
        reply(json_error(v, ka && proven, access.status, access.reason));
        return;
    }
    if (!prove(req)) return;
    if (is_api) {
        if (req.method() != http::verb::post) {
            reply(json_error(v, ka, 405, "use POST"));
            return;
        }
        reply(apply(server, req, kind));
        return;
    }
    if (req.method() != http::verb::get) {
        reply(json_error(v, ka, 405, "use GET"));
        return;
    }
    if (path == "/" || path == "/index.html") {
        reply(text_response(v, ka, http::status::ok, "text/html; charset=utf-8",
                            std::string(page_html(), page_html_size())));
    } else if (path == "/favicon.ico") {
        reply(text_response(v, ka, http::status::no_content, "image/x-icon", ""));
    } else if (path == "/api/hello") {
        reply(text_response(v, ka, http::status::ok, "application/json", server->hello));
    } else if (path == "/download/trace.vcd" && !server->config.vcd_path.empty()) {
        send_file(req, server->config.vcd_path, server->vcd_bytes.load(), "talvane.vcd", "text/plain");
    } else if (path == "/download/trace.csv" && !server->config.csv_path.empty()) {
        send_file(req, server->config.csv_path, server->csv_bytes.load(), "talvane.csv", "text/csv");
    } else {
        reply(json_error(v, ka, 404, "no such page"));
    }
}

void HttpSession::reply(http::response<http::string_body> res) {
    response = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(stream, *response, [self = shared_from_this()](beast::error_code ec, size_t) {
        bool keep = self->response->keep_alive();
        self->response.reset();
        if (ec || !keep) {
            self->close();
            return;
        }
        self->read();
    });
}

void HttpSession::send_file(const http::request<http::string_body> &req, const std::string &path, uint64_t bytes,
                            const char *name, const char *type) {
    download = std::make_shared<Download>();
    download->file = fopen(path.c_str(), "rb");
    if (download->file == nullptr) {
        download.reset();
        reply(json_error(req.version(), req.keep_alive(), 500, "cannot read the trace file"));
        return;
    }
    download->left = bytes;
    http::response<http::buffer_body> &res = download->res;
    res.version(req.version());
    res.result(http::status::ok);
    add_headers(res.base());
    res.set(http::field::content_type, type);
    res.set(http::field::content_disposition, std::string("attachment; filename=\"") + name + "\"");
    res.keep_alive(false);
    res.content_length(bytes);
    res.body().data = nullptr;
    res.body().more = true;
    download->serializer.emplace(res);
    http::async_write_header(stream, *download->serializer,
                             [self = shared_from_this()](beast::error_code ec, size_t) {
                                 if (ec) return self->close();
                                 self->send_chunk();
                             });
}

void HttpSession::send_chunk() {
    Download &d = *download;
    size_t want = d.left < d.chunk.size() ? static_cast<size_t>(d.left) : d.chunk.size();
    size_t got = want == 0 ? 0 : fread(d.chunk.data(), 1, want, d.file);
    if (got != want) return close();  // the file shrank: end the response short
    d.left -= got;
    d.res.body().data = got == 0 ? nullptr : d.chunk.data();
    d.res.body().size = got;
    d.res.body().more = d.left > 0;
    http::async_write(stream, *d.serializer, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec == http::error::need_buffer) ec = {};
        if (ec) return self->close();
        if (self->download->serializer->is_done()) {
            self->download.reset();
            return self->close();
        }
        self->send_chunk();
    });
}

void HttpSession::close() {
    closing = true;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
}

// ---- The server's thread ------------------------------------------------------

// Room for one more pending connection: forgets those that ended, proved
// themselves or are closing, then closes the oldest while the budget is full.
void make_room_for_pending(Server *server) {
    std::deque<std::weak_ptr<HttpSession>> &pending = server->pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const std::weak_ptr<HttpSession> &weak) {
                                     std::shared_ptr<HttpSession> s = weak.lock();
                                     return !s || s->proven || s->closing || !s->stream.socket().is_open();
                                 }),
                  pending.end());
    if (pending.size() < kMaxPending) return;
    // The oldest that has had time to send its request and has nothing to
    // read; failing that, the oldest with nothing to read; failing that, the
    // oldest. (A client that connected a moment ago may not have sent its
    // request yet.)
    const int64_t now = plat_monotonic_ns();
    auto victim = pending.end();
    auto idle = pending.end();
    for (auto it = pending.begin(); it != pending.end() && victim == pending.end(); ++it) {
        std::shared_ptr<HttpSession> s = it->lock();
        beast::error_code ec;
        if (!s || s->stream.socket().available(ec) != 0 || ec) continue;
        if (idle == pending.end()) idle = it;
        if (now - s->accepted_ns >= kPendingGraceNs) victim = it;
    }
    if (victim == pending.end()) victim = idle != pending.end() ? idle : pending.begin();
    std::shared_ptr<HttpSession> closed = victim->lock();
    pending.erase(victim);
    if (closed) closed->close();
}

void accept(Server *server) {
    server->acceptor->async_accept([server](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            make_room_for_pending(server);
            auto session = std::make_shared<HttpSession>(std::move(socket), server);
            server->pending.push_back(session);
            session->read();
        }
        accept(server);
    });
}

RunFigures figures(Server *server) {
    RunFigures f;
    const Exports &d = *server->config.exports;
    if (d.get_cycle_stats != nullptr) {
        d.get_cycle_stats(&f.stats);
        f.has_stats = true;
    }
    if (d.tick != nullptr && server->running.load()) {
        uint32_t now = __atomic_load_n(d.tick, __ATOMIC_RELAXED);
        uint64_t elapsed = static_cast<uint64_t>(plat_monotonic_ns() - server->started_ns);
        f.cycles = cycles_between(server->tick_before, now, *d.greatest_tick_count, elapsed / server->config.period_ns);
    }
    return f;
}

void tick(Server *server) {
    std::vector<std::shared_ptr<WsSession>> live;
    std::vector<std::weak_ptr<WsSession>> kept;
    for (const std::weak_ptr<WsSession> &weak : server->clients) {
        std::shared_ptr<WsSession> session = weak.lock();
        if (session && !session->closed) {
            live.push_back(session);
            kept.push_back(session);
        }
    }
    server->clients.swap(kept);
    if (!live.empty()) {
        std::vector<ClientCursor *> cursors;
        std::vector<uint64_t> before;
        for (auto &session : live) {
            cursors.push_back(&session->cursor);
            before.push_back(session->cursor.coalesced);
        }
        uint64_t lost_before = 0;
        for (auto &session : live) lost_before += session->cursor.lost;
        std::vector<Outgoing> out = broadcast_tick(&server->hub, cursors, plat_monotonic_ns(), server->client_policy,
                                                   figures(server));
        uint64_t lost_after = 0;
        for (size_t i = 0; i < live.size(); ++i) {
            lost_after += live[i]->cursor.lost;
            server->coalesced.fetch_add(live[i]->cursor.coalesced - before[i]);
            if (out[i].drop) {
                server->dropped.fetch_add(1);
                live[i]->close();
            } else if (out[i].message) {
                server->messages.fetch_add(1);
                live[i]->send(out[i].message);
            }
        }
        server->lost.fetch_add(lost_after - lost_before);
    }
    server->timer->expires_after(kTick);
    server->timer->async_wait([server](beast::error_code ec) {
        if (!ec) tick(server);
    });
}

void server_loop(void *context) {
    Server *server = static_cast<Server *>(context);
    try {
        server->io->run();
    } catch (const std::exception &e) {
        fprintf(stderr, "talvane: the monitor stopped: %s\n", e.what());
    }
}

bool parse_address(const std::string &text, net::ip::address *out, std::string *error) {
    beast::error_code ec;
    *out = net::ip::make_address(text == "localhost" ? "127.0.0.1" : text, ec);
    if (ec) {
        *error = "--http: " + text + " is not an IP address (nor localhost)";
        return false;
    }
    return true;
}

}  // namespace

// Needs no running monitor, so an option can be checked early. On failure `loopback` is left as it
// was.
bool check_address(const std::string &address, bool *loopback, std::string *error) {
    net::ip::address parsed;
    if (!parse_address(address, &parsed, error)) return false;
    *loopback = parsed.is_loopback();
    return true;
}

namespace {

// Binds the listening socket. False with the error line.
bool listen_on(Server *server, const net::ip::address &address, std::string *error) {
    const MonitorConfig &config = server->config;
    beast::error_code ec;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(config.port));
    server->acceptor = std::make_unique<tcp::acceptor>(*server->io);
    server->acceptor->open(endpoint.protocol(), ec);
    if (!ec) server->acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) server->acceptor->bind(endpoint, ec);
    if (!ec) server->acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "--http: cannot listen on " + config.address + ":" + std::to_string(config.port) + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

Server *monitor_start(const MonitorConfig &config, std::string *url, std::string *error) {
    net::ip::address address;
    if (!parse_address(config.address, &address, error)) return nullptr;
    std::unique_ptr<Server> server = std::make_unique<Server>();
    server->config = config;
    size_t capacity = kRingSamples;
    if (config.layout->sample_bytes != 0 && capacity * config.layout->sample_bytes > kRingBytesMax) {
        capacity = kRingBytesMax / config.layout->sample_bytes;
    }
    hub_init(&server->hub, *config.table, *config.layout, config.period_ns, capacity, kLogRecords);
    HelloInfo info;
    info.library = config.library;
    info.period_ns = config.period_ns;
    info.vcd = !config.vcd_path.empty();
    info.csv = !config.csv_path.empty();
    server->hello = hello_message(*config.table, *config.layout, info);

    server->io = std::make_unique<net::io_context>(1);
    if (!listen_on(server.get(), address, error)) return nullptr;
    unsigned port = server->acceptor->local_endpoint().port();
    server->policy.loopback = address.is_loopback();
    server->policy.token = config.token.empty() ? make_token() : config.token;
    std::string host_text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    if (server->policy.loopback) server->policy.hosts = loopback_hosts(address.to_string(), port);
    *url = "http://" + host_text + ":" + std::to_string(port) + "/?token=" + server->policy.token;

    server->timer = std::make_unique<net::steady_timer>(*server->io);
    server->set_timer = std::make_unique<net::steady_timer>(*server->io);
    server->set_once.greatest_tick_count = *config.exports->greatest_tick_count;
    Server *s = server.get();
    accept(s);
    server->timer->expires_after(kTick);
    server->timer->async_wait([s](beast::error_code e) {
        if (!e) tick(s);
    });
    server->thread = plat_thread_start_with(server_loop, s);
    if (server->thread == nullptr) {
        *error = "cannot start the monitor's thread";
        // What uses the context goes before it.
        server->set_timer.reset();
        server->timer.reset();
        server->acceptor.reset();
        server->io.reset();
        return nullptr;
    }
    server->started.store(true);
    return server.release();
}

void monitor_set_running(Server *server, bool running) {
    if (running) {
        const uint32_t *tick = server->config.exports->tick;
        server->tick_before = tick != nullptr ? __atomic_load_n(tick, __ATOMIC_RELAXED) : 0;
        server->started_ns = plat_monotonic_ns();
    }
    server->running.store(running);
}

void monitor_mark(Server *server, size_t field, bool shown, const std::vector<uint8_t> *forced_value) {
    hub_set_shown(&server->hub, field, shown);
    if (forced_value != nullptr) hub_set_forced(&server->hub, field, forced_value);
}

void monitor_set_once(Server *server, size_t field, uint32_t tick) {
    if (!server->io) return;
    net::post(*server->io, [server, field, tick]() { add_set_once(server, field, tick); });
}

void monitor_sample(Server *server, uint64_t tick, const uint8_t *sample) { hub_push_sample(&server->hub, tick, sample); }

void monitor_files_complete(Server *server, uint64_t vcd_bytes, uint64_t csv_bytes) {
    server->vcd_bytes.store(vcd_bytes);
    server->csv_bytes.store(csv_bytes);
}

void monitor_log(Server *server, const std::vector<LogRecord> &records) { hub_push_log(&server->hub, records); }

bool monitor_shown(Server *server, size_t field) { return hub_is_shown(&server->hub, field); }

bool monitor_forced(Server *server, size_t field) { return hub_is_forced(&server->hub, field); }

const std::vector<uint8_t> &monitor_visible(Server *server, VisibleFields *cache) {
    hub_visible_fields(&server->hub, cache);
    return cache->mask;
}

void monitor_stop(Server *server) {
    if (!server->io) return;
    server->running.store(false);
    server->io->stop();
    plat_thread_join(server->thread);
    plat_thread_close(server->thread);
    server->thread = nullptr;
    // Destroying the context destroys the pending handlers, and with them
    // the sessions and their sockets.
    server->clients.clear();
    server->timer.reset();
    server->set_timer.reset();
    server->acceptor.reset();
    server->io.reset();
}

void monitor_free(Server *server) {
    if (server == nullptr) return;
    monitor_stop(server);
    delete server;
}

MonitorFigures monitor_figures(Server *server) {
    MonitorFigures f;
    f.connections = server->connections.load();
    f.messages = server->messages.load();
    f.coalesced = server->coalesced.load();
    f.dropped = server->dropped.load();
    f.lost = server->lost.load();
    return f;
}

}  // namespace monitor
}  // namespace host
