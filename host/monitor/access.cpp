// Who may use the monitor.
#include "host/monitor/access.h"

#include <cstdio>
#include <random>

namespace host {
namespace monitor {

namespace {

// An empty expected token matches nothing, so a policy without a token refuses the requests that
// need one instead of accepting an empty token from the page.
bool same_token(const std::string &given, const std::string &expected) {
    if (expected.empty()) return false;
    // A length mismatch sets a bit at once but does not return. The loop still runs over the whole
    // expected token, with missing characters read as 0, so the time taken does not tell where the
    // first wrong character is.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

bool lower_equal(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The entries carry the port, so "LOCALHOST:8080" matches "localhost:8080" but "localhost:9090" or
// a bare "localhost" does not.
bool known_host(const AccessPolicy &policy, const std::string &host) {
    for (const std::string &h : policy.hosts) {
        if (lower_equal(h, host)) return true;
    }
    return false;
}

AccessResult refuse(int status, const std::string &reason) { return AccessResult{false, status, reason}; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The checks run in a fixed order and the first failure decides the answer: 403 for the Host, 403
// for the Origin, then 401 for the token. A request without an Origin skips the second check.
AccessResult check_access(const AccessPolicy &policy, const AccessRequest &request) {
    if (policy.loopback && !known_host(policy, request.host)) {
        return refuse(403, "the Host header does not name this monitor");
    }
    if (request.has_origin) {
        bool own = policy.loopback ? (request.origin.compare(0, 7, "http://") == 0 &&
                                      known_host(policy, request.origin.substr(7)))
                                   : (!request.host.empty() && lower_equal(request.origin, "http://" + request.host));
        if (!own) return refuse(403, "requests from another origin are refused");
    }
    if ((request.write || !policy.loopback) && !same_token(request.token, policy.token)) {
        return refuse(401, request.token.empty() ? "this request needs the monitor's token"
                                                 : "the token is not this monitor's");
    }
    return AccessResult{true, 200, ""};
}

std::vector<std::string> loopback_hosts(const std::string &address, unsigned port) {
    std::string p = ":" + std::to_string(port);
    std::vector<std::string> hosts = {"localhost" + p};
    // A colon marks an IPv6 address, which a Host value puts in brackets: "::1" with port 8080
    // gives "[::1]:8080".
    bool v6 = address.find(':') != std::string::npos;
    hosts.push_back(v6 ? "[" + address + "]" + p : address + p);
    return hosts;
}

std::string make_token() {
    std::random_device source;  // the system's random source (/dev/urandom)
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::string token;
    // Two hexadecimal digits and the terminating NUL. 16 rounds of one byte give the 32 digits.
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        snprintf(digits, sizeof digits, "%02x", byte(source));
        token += digits;
    }
    return token;
}

std::string query_parameter(const std::string &target, const std::string &name) {
    size_t q = target.find('?');
    if (q == std::string::npos) return "";
    std::string query = target.substr(q + 1);
    size_t start = 0;
    // An end of query.size() puts start one past the size, which ends the loop. The first pair
    // with the name wins; later duplicates are not looked at.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        // Without "=" eq is npos, so the whole pair is the name and its value is empty. Names are
        // compared as sent, not decoded.
        if (pair.substr(0, eq) == name) {
            std::string raw = eq == std::string::npos ? "" : pair.substr(eq + 1), value;
            for (size_t i = 0; i < raw.size(); ++i) {
                // "%41" becomes 4 * 16 + 1 = 65, "A". A "%" without two hexadecimal digits after
                // it, as in "5%" or "%zz", stays as it is.
                if (raw[i] == '%' && i + 2 < raw.size() + 0 && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
                    value += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
                    i += 2;
                } else {
                    value += raw[i] == '+' ? ' ' : raw[i];
                }
            }
            return value;
        }
        start = end + 1;
    }
    return "";
}

std::string target_path(const std::string &target) {
    size_t q = target.find('?');
    return q == std::string::npos ? target : target.substr(0, q);
}

}  // namespace monitor
}  // namespace host
