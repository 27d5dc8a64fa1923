// The pace of each page: what the server sends to which client at a tick.
//
// Every client has a cursor into the hub's samples and log records, and at
// most one message on its way. At each tick of the server a client whose
// last message has gone out gets one update with everything since its
// cursor; a client whose message is still on its way gets nothing now, and
// at its next turn one update that holds all it missed (coalesced). A client
// more than the ring behind loses the oldest samples (counted in the
// update's gap); one whose message has made no progress for the stall limit
// is dropped. The stall clock starts when a send starts (the first message,
// the hello, included) and is set again each time a part of the message
// has gone out, so a large message to a slow but reading client completes,
// while a client that stopped reading is dropped once the system's buffers
// are full. So the memory a client takes is bounded by one message, and no
// client can slow the host or another client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/monitor/hub.h"
#include "host/monitor/messages.h"

namespace host {
namespace monitor {

struct ClientPolicy {
    size_t max_samples = 500;   // per message; a client further behind catches up over several
    size_t max_log = 200;       // records per message
    size_t backlog = 250;       // samples a new client starts with
    size_t log_backlog = 200;   // records a new client starts with
    int64_t stall_ns = 5000000000;  // a message on its way this long without progress drops the client
};

struct ClientCursor {
    bool started = false;
    uint64_t sample_seq = 0;
    uint64_t log_seq = 0;
    bool in_flight = false;
    int64_t sent_ns = 0;  // when the message on its way was started or last made progress
    // For the figures: messages sent, ticks skipped while one was on its
    // way, samples lost to the ring.
    uint64_t messages = 0;
    uint64_t coalesced = 0;
    uint64_t lost = 0;
};

struct Outgoing {
    std::shared_ptr<const std::string> message;  // null: nothing for this client now
    bool drop = false;
};

// One tick: decides for every client and builds its update (clients at the
// same cursors share one text). Marks the clients that get a message in
// flight; `client_sent` clears that when the write completed.
std::vector<Outgoing> broadcast_tick(Hub *hub, const std::vector<ClientCursor *> &clients, int64_t now_ns,
                                     const ClientPolicy &policy, const RunFigures &figures);
void client_sent(ClientCursor *client);
// A message that the server sends outside the ticks (the hello) starts on
// its way at `now_ns`.
void client_send_started(ClientCursor *client, int64_t now_ns);
// A part of the message on its way has gone out at `now_ns`.
void client_progress(ClientCursor *client, int64_t now_ns);

}  // namespace monitor
}  // namespace host
