// The Modbus server's part in a run (talvane run --modbus): the steps that
// run.cpp calls, one per step of the run. A host built without libmodbus
// (the Windows host) has them too (modbus_none.cpp), and refuses --modbus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/cli.h"
#include "host/exports.h"
#include "host/names.h"
#include "host/trace.h"

namespace host {

// A line for the run's output, from the server's thread.
using ModbusNoteSink = void (*)(void *context, const std::string &line);

// A run's Modbus server, its mapping and its image; owned by the run from
// modbus_set_up on (null without --modbus). Each call below does nothing
// for null.
struct ModbusRun;
struct ModbusRunEnd {
    void operator()(ModbusRun *modbus) const;
};
using ModbusRunPtr = std::unique_ptr<ModbusRun, ModbusRunEnd>;

// Whether this host has the server; false with the one line that says so.
bool modbus_built(std::string *why);
// set_up, once the names file is read: with --modbus builds the mapping,
// binds the port, prints where the server listens and sets `*modbus`. 0,
// or the exit code with `error` (nothing runs then).
int modbus_set_up(const Options &options, const NameTable &table, uint64_t period_ns, ModbusRunPtr *modbus,
                  std::string *error);
// After the located variables are registered: starts serving. False when
// the server's thread or its image could not be set up.
bool modbus_begin(ModbusRun *modbus, const TraceLayout &layout, const Exports &exports, ModbusNoteSink note,
                  void *note_context);
// Debugger thread: each decoded trace.
void modbus_sample(ModbusRun *modbus, uint64_t tick, const uint8_t *sample);
// Before stopPLC: ends the server.
void modbus_end(ModbusRun *modbus);
// The summary's lines.
void modbus_print_summary(ModbusRun *modbus);

}  // namespace host
