// The Modbus server's steps in a run (host/modbus_run.h), on libmodbus.
#include <cstdio>

#include "host/modbus/exchange.h"
#include "host/modbus/map.h"
#include "host/modbus/server.h"
#include "host/modbus_run.h"
#include "host/run.h"
#include "host/text.h"

namespace host {

namespace {

bool is_loopback(const std::string &address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

}  // namespace

// Lives on the heap and stays put for the whole run, because the server keeps a pointer to `map`.
// `table` is borrowed and must still be valid when modbus_begin builds the exchange from it.
struct ModbusRun {
    modbus::Map map;
    const NameTable *table = nullptr;
    uint32_t port = 0;
    modbus::Server *server = nullptr;
    modbus::Exchange *exchange = nullptr;  // from modbus_begin
};

// The server's thread reads the exchange: it ends first.
void ModbusRunEnd::operator()(ModbusRun *modbus) const {
    modbus::server_free(modbus->server);
    modbus::exchange_end(modbus->exchange);
    delete modbus;
}

bool modbus_built(std::string *) { return true; }

// Returns 0 without touching `*modbus` when Modbus was not asked for; the later steps take a null
// pointer to mean just that. The port is bound here, but no request is served until modbus_begin
// starts the thread.
int modbus_set_up(const Options &o, const NameTable &table, uint64_t period_ns, ModbusRunPtr *modbus,
                  std::string *error) {
    if (!o.has_modbus) return 0;
    ModbusRunPtr made(new ModbusRun());
    ModbusRun &m = *made;
    m.table = &table;
    m.map = modbus::build_map(table);
    for (const std::string &note : m.map.notes) {
        fprintf(stderr, "talvane: warning: Modbus: %s\n", printable(note).c_str());
    }
    modbus::ServerConfig config;
    config.address = o.modbus_address;
    config.port = o.modbus_port;
    config.read_only = o.modbus_read_only;
    // Moving `made` into `*modbus` below hands over the pointer, not the object, so this address
    // stays good.
    config.map = &m.map;
    config.period_ns = period_ns;
    m.server = modbus::server_listen(config, &m.port, error);
    if (m.server == nullptr) return kExitFailure;
    *modbus = std::move(made);
    // Prints the port actually bound, not the option: with port 0 the system picks a free one, and
    // this line is where the user learns it.
    printf("talvane: Modbus TCP at %s:%u, %zu located variables%s\n", o.modbus_address.c_str(), m.port,
           m.map.variables.size(), o.modbus_read_only ? ", read only" : "");
    if (!is_loopback(o.modbus_address)) {
        printf("talvane: the Modbus server listens beyond this machine: any client that reaches %s may read%s the "
               "located variables\n",
               o.modbus_address.c_str(), o.modbus_read_only ? "" : " and write");
    }
    // Stdout into a pipe or file is block buffered; without the flush, a program waiting for the
    // port would not see it yet.
    fflush(stdout);
    return 0;
}

bool modbus_begin(ModbusRun *modbus, const TraceLayout &layout, const Exports &ex, ModbusNoteSink note,
                  void *note_context) {
    if (modbus == nullptr) return true;
    ModbusRun &m = *modbus;
    modbus::ExchangeApi api;
    api.suspend_debug = ex.suspend_debug;
    api.resume_debug = ex.resume_debug;
    api.reset_debug_variables = ex.reset_debug_variables;
    api.register_debug_variable = ex.register_debug_variable;
    api.for_each_variable = ex.for_each_variable;
    api.unpack_var = ex.unpack_var;
    api.tick = ex.tick;
    api.greatest_tick_count = *ex.greatest_tick_count;
    // Without both functions `exchange` stays null, so the check below catches this case as well
    // as a failed exchange_init.
    if (api.for_each_variable != nullptr && api.unpack_var != nullptr) {
        m.exchange = modbus::exchange_init(m.map, *m.table, layout, api);
    }
    if (m.exchange == nullptr) {
        fprintf(stderr, "talvane: Modbus: the library's variables cannot be exchanged (it lacks the table walk)\n");
        return false;
    }
    // The exchange must be complete by now: the new thread reads it from its first pass on.
    return modbus::server_start(m.server, m.exchange, note, note_context);
}

void modbus_sample(ModbusRun *modbus, uint64_t tick, const uint8_t *sample) {
    if (modbus != nullptr && modbus->exchange != nullptr) modbus::exchange_sample(modbus->exchange, tick, sample);
}

// Joins the thread but frees neither server nor exchange, so that modbus_print_summary can still
// read their figures. A second stop, from server_free, finds the handles cleared and does nothing.
void modbus_end(ModbusRun *modbus) {
    if (modbus != nullptr) modbus::server_stop(modbus->server);
}

void modbus_print_summary(ModbusRun *modbus) {
    if (modbus == nullptr) return;
    const modbus::ServerFigures s = modbus::server_figures(modbus->server);
    // There is no exchange if the run ended before modbus_begin made one; default figures then
    // stand in.
    const modbus::ExchangeFigures x =
        modbus->exchange != nullptr ? modbus::exchange_figures(modbus->exchange) : modbus::ExchangeFigures();
    printf("  modbus requests   %llu (errors %llu), clients %llu (refused %llu, dropped idle %llu)\n",
           static_cast<unsigned long long>(s.requests), static_cast<unsigned long long>(s.errors),
           static_cast<unsigned long long>(s.clients), static_cast<unsigned long long>(s.refused),
           static_cast<unsigned long long>(s.dropped));
    if (x.batches != 0) {
        printf("  modbus writes     %llu requests, %llu values (held back by forcing %llu, late %llu)\n",
               static_cast<unsigned long long>(x.batches), static_cast<unsigned long long>(x.values),
               static_cast<unsigned long long>(x.held_back), static_cast<unsigned long long>(x.late));
    }
}

}  // namespace host
