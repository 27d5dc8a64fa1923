// The pace of each page.
#include "host/monitor/clients.h"

#include <map>
#include <utility>

namespace host {
namespace monitor {

// Paces the updates so that a client has at most one message on its way. broadcast_tick reads the
// hub from each idle client's cursor, advances the cursor and marks the client in flight;
// client_progress restarts the stall clock and client_sent makes the client idle again. Nothing
// here locks a cursor, so calls for the same client must not overlap.
std::vector<Outgoing> broadcast_tick(Hub *hub, const std::vector<ClientCursor *> &clients, int64_t now_ns,
                                     const ClientPolicy &policy, const RunFigures &figures) {
    std::vector<Outgoing> out(clients.size());
    // Built texts by the cursors they were built from, and the cursors they
    // leave behind.
    struct Built {
        std::shared_ptr<const std::string> text;
        uint64_t next_seq;
        uint64_t next_log_seq;
        uint64_t gap;
    };
    std::map<std::pair<uint64_t, uint64_t>, Built> built;
    HubRead read;
    for (size_t i = 0; i < clients.size(); ++i) {
        ClientCursor *client = clients[i];
        if (client->in_flight) {
            // With the 5 s default, a message last moving at 10 s still counts as coalesced at 15
            // s and is dropped at the first tick after that.
            if (now_ns - client->sent_ns > policy.stall_ns) {
                out[i].drop = true;
            } else {
                client->coalesced += 1;
            }
            continue;
        }
        if (!client->started) {
            hub_positions(hub, policy.backlog, policy.log_backlog, &client->sample_seq, &client->log_seq);
            client->started = true;
        }
        // Both cursors form the key because one text carries samples and log records.
        auto key = std::make_pair(client->sample_seq, client->log_seq);
        auto found = built.find(key);
        if (found == built.end()) {
            // If no samples arrive meanwhile, a client 1200 behind gets 500, 500 and 200 over
            // three turns.
            hub_read(hub, client->sample_seq, policy.max_samples, client->log_seq, policy.max_log, &read);
            Built b{std::make_shared<const std::string>(update_message(*hub->layout, read, figures)), read.next_seq,
                    read.log_next_seq, read.gap};
            found = built.emplace(key, b).first;
        }
        client->sample_seq = found->second.next_seq;
        client->log_seq = found->second.next_log_seq;
        client->lost += found->second.gap;
        client->in_flight = true;
        client->sent_ns = now_ns;
        client->messages += 1;
        out[i].message = found->second.text;
    }
    return out;
}

void client_sent(ClientCursor *client) { client->in_flight = false; }

void client_send_started(ClientCursor *client, int64_t now_ns) {
    client->in_flight = true;
    client->sent_ns = now_ns;
}

void client_progress(ClientCursor *client, int64_t now_ns) { client->sent_ns = now_ns; }

}  // namespace monitor
}  // namespace host
