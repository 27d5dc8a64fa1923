// The tank-level controller's body, written the way generated code is:
// every assignment goes through SET_VAR, which skips a variable whose
// FORCE_FLAG is set (a forced variable keeps the host's value), and function
// block instances get their inputs assigned, their body called and their
// outputs read, in that order.
#include "talvane/sdk.h"
#include "tank.h"

namespace {

IEC_INT clamp_percent(int value) { return static_cast<IEC_INT>(value < 0 ? 0 : value > 100 ? 100 : value); }

}  // namespace

extern "C" {

TALVANE_EXPORT void TANK_body__(TANK *data__) {
    TANK &t = *data__;

    // The tank itself: it drains always and fills while the pump runs.
    int flow = (t.PUMP.value ? t.INFLOW.value : 0) - t.OUTFLOW.value;
    SET_VAR(t.FILL, clamp_percent(t.FILL.value + flow));

    // Two-point control of the pump.
    if (t.FILL.value <= t.LOW_LIMIT.value) SET_VAR(t.PUMP, 1);
    if (t.FILL.value >= t.HIGH_LIMIT.value) SET_VAR(t.PUMP, 0);

    // The retained count of pump starts.
    SET_VAR(t.PUMP_EDGE.CLK, t.PUMP.value);
    R_TRIG_body__(&t.PUMP_EDGE);
    if (t.PUMP_EDGE.Q.value) SET_VAR(t.PUMP_STARTS, t.PUMP_STARTS.value + 1);

    // The alarm: the level too high for ALARM_DELAY.
    SET_VAR(t.HIGH_TIMER.IN, t.FILL.value >= t.ALARM_LEVEL.value);
    SET_VAR(t.HIGH_TIMER.PT, t.ALARM_DELAY.value);
    TON_body__(&t.HIGH_TIMER);
    SET_VAR(t.ALARM, t.HIGH_TIMER.Q.value);

    // One warning in the log per rising edge of the alarm.
    SET_VAR(t.ALARM_EDGE.CLK, t.ALARM.value);
    R_TRIG_body__(&t.ALARM_EDGE);
    SET_VAR(t.ALARM_LOG.TRIGGER, t.ALARM_EDGE.Q.value);
    SET_VAR(t.ALARM_LOG.MESSAGE, t.ALARM_TEXT.value);
    SET_VAR(t.ALARM_LOG.LEVEL, IEC_DINT{LOG_WARNING});
    LOGGER_body__(&t.ALARM_LOG);
}

}  // extern "C"
