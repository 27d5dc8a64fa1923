// The Modbus steps of a host built without libmodbus (the Windows host:
// Debian packages no libmodbus for mingw). --modbus is refused in one line.
#include "host/modbus_run.h"
#include "host/run.h"

namespace host {

bool modbus_built(std::string *why) {
    *why = "this talvane was built without the Modbus server (--modbus): no libmodbus for this system";
    return false;
}

int modbus_set_up(const Options &o, const NameTable &table, uint64_t, std::string *error) {
    (void)table;
    return o.has_modbus && !modbus_built(error) ? kExitUsage : 0;
}

bool modbus_begin(const TraceLayout &, const Exports &, ModbusNoteSink, void *) { return true; }
bool modbus_active() { return false; }
void modbus_sample(uint64_t, const uint8_t *) {}
void modbus_end() {}
void modbus_print_summary() {}

}  // namespace host
