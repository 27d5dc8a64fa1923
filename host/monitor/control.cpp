// Applying a page's writing request.
#include "host/monitor/control.h"

#include <vector>

namespace host {
namespace monitor {

namespace {

uint32_t index_of(const Hub &hub, size_t field) { return hub.table->entries[hub.layout->fields[field].entry].index; }

// Registers every field again with the forced values that remain: the
// library can only clear the marks all at once. The debug section is held
// throughout, so no trace sees the change half made. (The application may
// run between the reset and the registration of a still-forced variable;
// it is forced again before the section is given back.)
void register_all(Hub *hub, const Exports &d) {
    // Only the forced values are copied (out of the hub's lock, which the
    // debugger thread takes for every trace); they come in field order.
    std::vector<ForcedValue> forced = hub_forced_list(hub);
    auto next = forced.begin();
    d.suspend_debug(0);
    d.reset_debug_variables();
    for (size_t k = 0; k < hub->layout->fields.size(); ++k) {
        const bool is_forced = next != forced.end() && next->field == k;
        d.register_debug_variable(index_of(*hub, k), is_forced ? next->value.data() : nullptr);
        if (is_forced) ++next;
    }
    d.resume_debug();
}

}  // namespace

bool apply_request(const Request &request, Hub *hub, const Exports &d, std::string *error) {
    switch (request.kind) {
        case RequestKind::force:
        case RequestKind::set: {
            hub_set_forced(hub, request.field, &request.value);
            // Adding a mark needs no reset. The library copies the value.
            std::vector<uint8_t> value = request.value;
            d.suspend_debug(0);
            d.register_debug_variable(index_of(*hub, request.field), value.data());
            d.resume_debug();
            return true;
        }
        case RequestKind::release:
            hub_set_forced(hub, request.field, nullptr);
            register_all(hub, d);
            return true;
        case RequestKind::trace:
            // Every field is registered already; following one is the host's matter.
            hub_set_shown(hub, request.field, request.traced);
            return true;
        case RequestKind::log:
            if (d.log_message == nullptr) {
                *error = "the library takes no log messages";
                return false;
            }
            if (d.log_message(static_cast<uint8_t>(request.level), request.text.data(),
                              static_cast<uint32_t>(request.text.size())) == 0) {
                *error = "the library refused the log message";
                return false;
            }
            return true;
    }
    return false;
}

}  // namespace monitor
}  // namespace host
