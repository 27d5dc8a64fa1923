// The process image that the Modbus server shares with the run, and how
// client writes reach the program.
//
// The host cannot run code on the cycle thread; what it has are the
// debugger's calls. So:
//
// Reads. Every located variable is registered for tracing for the whole
// run. Each trace holds the values of one cycle, copied by the cycle thread
// itself after the program ran; the debugger thread hands each decoded trace
// to exchange_sample, which copies the located values into a buffer of the
// image and hands it over whole (a triple buffer: the debugger thread and the
// server never wait for each other; the cycle thread never touches it). A
// read takes the newest buffer handed over and answers from it alone, so it
// answers from one cycle's values, and a 32- or 64-bit value, copied with
// its cycle, is never torn. A
// forced value cell holds its forced value in place, so the trace, and with
// it every read, shows the forced value.
//
// Writes. A request decided as writes (map.h) becomes one batch, queued
// under a short lock (host threads only). The debugger thread takes the queue right after it has
// handed a trace back and decoded it, that is right after a cycle ended and
// most of a period before the next one begins, and carries out every queued
// batch within one debug section (suspendDebug(0) .. resumeDebug()): each
// written variable is forced with its value, which RegisterDebugVariable
// writes into the value cell at once. So the next cycle finds the values in
// place when it starts, and the program cannot overwrite them during that
// cycle (a forced cell is left alone). After a trace of a later cycle
// arrives, the write's force is released again: the marks are reset and
// every traced variable registered again, the variables that others forced
// with their forced values (read from the cells, where forcing keeps them),
// so that from the following cycle on the program owns the value again.
// Registrations take the debug section, which the cycle only ever tries:
// the cycle thread never waits for any of this (at worst the one cycle that
// finds the section taken makes no trace, and the summary counts it missed).
//
// What holds exactly. All the writes of one request are in the cells before
// any cycle starts that began after the section ended, and every cycle from
// then on sees all of them at its start. A run that overlaps the section
// could see part of a request; the debugger thread reads __tick after its
// writes (behind a full barrier, as the runtime's tick moves before the
// run's sequentially consistent start): when __tick
// has not moved since the trace, no run began before the writes were all in
// place. That is the normal case, since the section follows the end of a
// cycle within microseconds; when it has moved (the host thread was delayed
// by about a period), the write is counted as late in the summary, and its
// force is held one cycle longer, so that a whole cycle still sees it.
//
// Forcing wins: a variable forced by someone else (--force, the keys, the
// monitor) when the batch is carried out keeps its forced value; the write
// is counted as held back and changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "host/modbus/map.h"
#include "host/names.h"
#include "host/trace.h"
#include "talvane/debug.h"
#include "talvane/types.h"

namespace host {
namespace modbus {

// The library's calls the exchange makes, on the debugger thread.
struct ExchangeApi {
    int (*suspend_debug)(int disable) = nullptr;
    void (*resume_debug)() = nullptr;
    void (*reset_debug_variables)() = nullptr;
    void (*register_debug_variable)(uint32_t index, void *force) = nullptr;
    void (*for_each_variable)(VarIterator fn) = nullptr;
    void *(*unpack_var)(const VarDescriptor *descriptor, void **storage, uint8_t *flags) = nullptr;
    const uint32_t *tick = nullptr;  // __tick
    uint32_t greatest_tick_count = 0;
};

struct ExchangeFigures {
    uint64_t batches = 0;      // write requests carried out
    uint64_t values = 0;       // variables written
    uint64_t held_back = 0;    // written variables that were forced, left as they were
    uint64_t late = 0;         // batches a cycle may have seen in part (see above)
};

// One run's image and write queue, shared by the debugger thread and the
// server thread.
struct Exchange;

// Sets up the exchange for a run: `map` and `table` must outlive it, and
// every mapped variable must be a field of `layout` (registered for tracing).
// Null when one is not; else the caller's until exchange_end.
Exchange *exchange_init(const Map &map, const NameTable &table, const TraceLayout &layout, const ExchangeApi &api);
// Frees it, once neither thread uses it (nothing for null).
void exchange_end(Exchange *exchange);

// Debugger thread: one decoded trace (the sample of the layout), then the
// queued writes.
void exchange_sample(Exchange *exchange, uint64_t tick, const uint8_t *sample);

// Server thread (one reader): a copy of the newest image; false while no
// trace has arrived.
bool exchange_image(Exchange *exchange, std::vector<uint8_t> *image);
// Server thread: queues one request's writes; returns the batch's number.
uint64_t exchange_write(Exchange *exchange, const std::vector<VariableWrite> &writes);
// Whether the batch has been carried out and a trace of a cycle that ran
// with it has reached the image (a read now shows it).
bool exchange_visible(Exchange *exchange, uint64_t batch);

ExchangeFigures exchange_figures(Exchange *exchange);

}  // namespace modbus
}  // namespace host
