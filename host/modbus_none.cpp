// The Modbus steps of a host built without libmodbus (the Windows host:
// Debian packages no libmodbus for mingw). --modbus is refused in one line.
#include "host/modbus_run.h"
#include "host/run.h"

namespace host {

int modbus_set_up(const Options &o, const NameTable &, uint64_t, std::string *error) {
    if (!o.has_modbus) return 0;
    *error = "this talvane was built without the Modbus server (--modbus): no libmodbus for this system";
    return kExitUsage;
}

bool modbus_begin(const TraceLayout &, const Exports &, ModbusNoteSink, void *) { return true; }
bool modbus_active() { return false; }
void modbus_sample(uint64_t, const uint8_t *) {}
void modbus_end() {}
void modbus_print_summary() {}

}  // namespace host
