// The Modbus steps of a host built without libmodbus (the Windows host:
// Debian packages no libmodbus for mingw). --modbus is refused in one line.
#include "host/modbus_run.h"
#include "host/run.h"

namespace host {

bool modbus_built(std::string *why) {
    *why = "this talvane was built without the Modbus server (--modbus): no libmodbus for this system";
    return false;
}

struct ModbusRun {};

void ModbusRunEnd::operator()(ModbusRun *modbus) const { delete modbus; }

int modbus_set_up(const Options &o, const NameTable &, uint64_t, ModbusRunPtr *, std::string *error) {
    return o.has_modbus && !modbus_built(error) ? kExitUsage : 0;
}

bool modbus_begin(ModbusRun *, const TraceLayout &, const Exports &, ModbusNoteSink, void *) { return true; }
void modbus_sample(ModbusRun *, uint64_t, const uint8_t *) {}
void modbus_end(ModbusRun *) {}
void modbus_print_summary(ModbusRun *) {}

}  // namespace host
