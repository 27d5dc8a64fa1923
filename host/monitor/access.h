// Who may use the monitor. A page on the loopback can be reached by any page
// the user's browser opens, so:
// - every request's Origin, when it has one (browsers send it with every
//   WebSocket, every POST and every cross-site fetch), must be the
//   monitor's own: "http://" and a host the monitor answers to;
// - on a loopback address the Host header must name the loopback (a
//   foreign name that resolves to 127.0.0.1 is DNS rebinding);
// - writing requests (force, release, trace changes, log notes) need the
//   per-run token, which the printed address carries;
// - on any other address every request needs the token, and the Host
//   cannot be checked (the machine has names the monitor does not know).
// The token is compared in constant time.
#pragma once

#include <string>
#include <vector>

namespace host {
namespace monitor {

struct AccessPolicy {
    bool loopback = true;
    std::vector<std::string> hosts;  // loopback: the Host values accepted ("127.0.0.1:8080", "localhost:8080")
    std::string token;
};

struct AccessRequest {
    std::string host;            // the Host header ("" when absent)
    bool has_origin = false;
    std::string origin;          // the Origin header
    std::string token;           // from the X-Talvane-Token header or the token= query parameter
    bool write = false;
};

struct AccessResult {
    bool allowed = false;
    int status = 403;            // when refused
    std::string reason;
};

AccessResult check_access(const AccessPolicy &policy, const AccessRequest &request);

// The loopback policy's Host values for a port and the bound address text.
std::vector<std::string> loopback_hosts(const std::string &address, unsigned port);

// A token of 32 hexadecimal digits from the system's random source.
std::string make_token();

// The value of `name` in a request target's query ("/ws?token=ab" -> "ab"),
// percent-decoded; "" when absent.
std::string query_parameter(const std::string &target, const std::string &name);
// The target without its query.
std::string target_path(const std::string &target);

}  // namespace monitor
}  // namespace host
