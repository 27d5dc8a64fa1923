// The run sequence: a count that the thread running scan cycles moves on
// just before the application's run (config_run__) and again just after it,
// so that it is odd exactly while generated code may be writing cells. A
// host thread that forces a value cell reads it to learn whether a write of
// the program may still be in flight over the forced value
// (RegisterDebugVariable, debugger/plc_debugger.cpp).
//
// Ordering. run_sequence_enter is a sequentially consistent read-modify-
// write, and so are the flag test of generated code (is_forced,
// application/iec_types.h), the registration's setting of FORCE_FLAG and
// its run_sequence_now; in their one total order either the run's flag test
// comes after the flag was set (the run leaves the cell alone) or the
// registration's read comes after the run's enter (it sees the count odd and
// waits for the run to end). run_sequence_leave is a release read-modify-
// write, so a reader that sees any later count also sees every write of the
// run that ended (every later change of the count is a read-modify-write too,
// so it continues that release).
#pragma once

#include <cstdint>

// Before and after the application's run. Only the one thread that runs scan
// cycles calls them (the cycle thread; a test that drives cycles itself
// stands in for it), and never from within a run.
void run_sequence_enter();
void run_sequence_leave();
// The count as it stands: odd while a run is in flight.
uint32_t run_sequence_now();
