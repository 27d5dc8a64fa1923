// Applying a page's writing request to the run: the marks in the hub and,
// for force, set and release, the library's registrations. (A set is
// applied as a force; the server releases it after its cycle.)
#pragma once

#include <string>

#include "host/monitor/hub.h"
#include "host/monitor/messages.h"
#include "host/exports.h"

namespace host {
namespace monitor {

// False with `error` when the library refused (a log note it did not take).
bool apply_request(const Request &request, Hub *hub, const Exports &exports, std::string *error);

}  // namespace monitor
}  // namespace host
