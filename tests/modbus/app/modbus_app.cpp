// The Modbus test application's program body (its records, init,
// configuration and variable table are generated from modbus_app.st),
// written the way generated code is: every assignment through SET_VAR, which
// leaves a forced variable alone.
#include "talvane/sdk.h"
#include "modbus_app.h"

extern "C" {

TALVANE_EXPORT void IO_body__(IO *data__) {
    IO &p = *data__;
    SET_VAR(p.CYCLES, p.CYCLES.value + 1);
    const uint32_t low = static_cast<uint32_t>(p.CYCLES.value) & 0xFFFFu;
    SET_VAR(p.PAIR, static_cast<IEC_DINT>(low << 16 | low));
    SET_VAR(p.WIDE, static_cast<IEC_LINT>(uint64_t{low} * 0x0001000100010001u));
    SET_VAR(p.HEARTBEAT, !p.HEARTBEAT.value);
    SET_VAR(p.SCALED, p.GAIN.value * 2);
    SET_VAR(p.DOUBLED, static_cast<IEC_INT>(p.SETPOINT.value * 2));
    SET_VAR(p.ECHO, static_cast<IEC_DINT>(static_cast<uint32_t>(p.TARGET.value) + 1u));
    SET_VAR(p.LAMP, p.SWITCH.value);
}

}  // extern "C"
