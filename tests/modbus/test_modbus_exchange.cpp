// The write exchange against a stand-in for the library's debug calls: when
// a client's write is forced in and released again, what forcing by others
// keeps, and the count of writes a cycle may have seen in part.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/modbus/exchange.h"
#include "host/modbus/map.h"
#include "host/names.h"
#include "host/trace.h"

using namespace host;
using namespace host::modbus;

namespace {

// The stand-in library: value cells of four bytes and their flags bytes, as
// RegisterDebugVariable and ResetDebugVariables treat value cells.
struct Library {
    uint8_t values[3][4] = {};
    uint8_t flags[3] = {};
    VarDescriptor table[3] = {};
    uint32_t tick = 0;
    int sections = 0;         // debug sections entered
    bool tick_on_register = false;  // a cycle begins during the registrations
};
Library lib;

int suspend(int) { return ++lib.sections, 0; }
void resume() {}
void reset() {
    for (uint8_t &f : lib.flags) f = static_cast<uint8_t>(f & ~(DEBUG_FLAG | FORCE_FLAG));
}
void register_variable(uint32_t index, void *force) {
    lib.flags[index] |= force != nullptr ? DEBUG_FLAG | FORCE_FLAG : DEBUG_FLAG;
    if (force != nullptr) memcpy(lib.values[index], force, 4);
    if (lib.tick_on_register) ++lib.tick;
}
void for_each(VarIterator fn) {
    for (const VarDescriptor &d : lib.table) fn(&d);
}
void *unpack(const VarDescriptor *d, void **storage, uint8_t *flags) {
    const size_t i = static_cast<size_t>(d - lib.table);
    *storage = lib.values[i];
    *flags = lib.flags[i];
    return lib.values[i];
}

int32_t value_of(size_t i) {
    int32_t v;
    memcpy(&v, lib.values[i], 4);
    return v;
}

struct Fixture {
    NameTable table;
    Map map;
    TraceLayout layout;
    uint64_t tick = 0;
    Exchange *exchange = nullptr;

    Fixture() {
        lib = Library();
        for (uint32_t i = 0; i < 3; ++i) lib.table[i] = VarDescriptor{lib.values[i], 4};
        std::string error;
        EXPECT_TRUE(parse_names("index,path,iec_type,type_code,size,retain,location\n"
                                "0,P.A,DINT,4,4,0,%MD0\n1,P.B,DINT,4,4,0,%MD1\n2,P.C,DINT,4,4,0,%MD2\n",
                                &table, &error));
        map = build_map(table);
        layout = make_layout(table, {0, 1, 2}, {false, false, false});
        for (uint8_t &f : lib.flags) f = DEBUG_FLAG;  // the run registered every located variable
        ExchangeApi api;
        api.suspend_debug = suspend;
        api.resume_debug = resume;
        api.reset_debug_variables = reset;
        api.register_debug_variable = register_variable;
        api.for_each_variable = for_each;
        api.unpack_var = unpack;
        api.tick = &lib.tick;
        exchange = exchange_init(map, table, layout, api);
        EXPECT_NE(exchange, nullptr);
    }
    ~Fixture() { exchange_end(exchange); }

    // One cycle ran, and its trace arrives.
    void cycle() {
        ++tick;
        lib.tick = static_cast<uint32_t>(tick);
        std::vector<uint8_t> sample(layout.sample_bytes);
        for (size_t k = 0; k < 3; ++k) memcpy(sample.data() + layout.fields[k].offset, lib.values[k], 4);
        exchange_sample(exchange, tick, sample.data());
    }
    uint64_t write(uint32_t variable, int32_t value) {
        VariableWrite w;
        w.variable = variable;
        memcpy(w.bytes, &value, 4);
        return exchange_write(exchange, {w});
    }
};

TEST(ModbusExchange, AWriteIsForcedForOneCycleThenReleased) {
    Fixture f;
    f.cycle();
    const uint64_t batch = f.write(1, 42);
    EXPECT_FALSE(exchange_visible(f.exchange, batch));
    f.cycle();  // the trace after which the write goes in
    EXPECT_EQ(value_of(1), 42);
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG | FORCE_FLAG) << "the program cannot overwrite it in the next cycle";
    EXPECT_FALSE(exchange_visible(f.exchange, batch)) << "no cycle has run with it yet";
    f.cycle();  // that cycle ran with it: released, and shown
    EXPECT_TRUE(exchange_visible(f.exchange, batch));
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG);
    EXPECT_EQ(value_of(1), 42) << "the value stays until the program writes it";
    for (uint8_t flags : lib.flags) EXPECT_EQ(flags & DEBUG_FLAG, DEBUG_FLAG) << "still traced";
    std::vector<uint8_t> image;
    ASSERT_TRUE(exchange_image(f.exchange, &image));
    int32_t shown;
    memcpy(&shown, image.data() + f.map.variables[1].offset, 4);
    EXPECT_EQ(shown, 42);
    const ExchangeFigures x = exchange_figures(f.exchange);
    EXPECT_EQ(x.batches, 1u);
    EXPECT_EQ(x.values, 1u);
    EXPECT_EQ(x.late, 0u);
}

TEST(ModbusExchange, AllWritesOfARequestGoInOneSection) {
    Fixture f;
    f.cycle();
    VariableWrite a, b;
    a.variable = 0;
    b.variable = 2;
    a.bytes[0] = 5;
    b.bytes[0] = 6;
    exchange_write(f.exchange, {a, b});
    const int before = lib.sections;
    f.cycle();
    EXPECT_EQ(lib.sections, before + 1);
    EXPECT_EQ(value_of(0), 5);
    EXPECT_EQ(value_of(2), 6);
}

TEST(ModbusExchange, ForcingByOthersWins) {
    Fixture f;
    // Forced by the user (another host thread) to 7.
    const int32_t seven = 7;
    register_variable(0, const_cast<int32_t *>(&seven));
    f.cycle();
    f.write(0, 21);
    f.write(1, 8);
    f.cycle();
    EXPECT_EQ(value_of(0), 7);
    EXPECT_EQ(value_of(1), 8);
    f.cycle();  // the release of the write to 1 keeps the user's force of 0
    EXPECT_EQ(lib.flags[0], DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(value_of(0), 7);
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG);
    EXPECT_EQ(exchange_figures(f.exchange).held_back, 1u);
}

TEST(ModbusExchange, AForceThatReplacedAWriteStaysWhenTheWriteIsReleased) {
    Fixture f;
    f.cycle();
    f.write(1, 42);
    f.cycle();
    const int32_t nine = 9;
    register_variable(1, const_cast<int32_t *>(&nine));  // the user forces it meanwhile
    f.cycle();
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(value_of(1), 9);
}

TEST(ModbusExchange, AWriteToAVariableForcedAgainByOthersIsHeldBack) {
    Fixture f;
    f.cycle();
    f.write(1, 42);
    f.cycle();
    const int32_t nine = 9;
    register_variable(1, const_cast<int32_t *>(&nine));  // the user forces it while the write holds it
    f.write(1, 43);
    f.cycle();
    EXPECT_EQ(value_of(1), 9);
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG | FORCE_FLAG);
    EXPECT_EQ(exchange_figures(f.exchange).held_back, 1u);
}

TEST(ModbusExchange, AWriteThatACycleMaySeeInPartIsCountedAndHeldLonger) {
    Fixture f;
    f.cycle();
    const uint64_t batch = f.write(1, 42);
    lib.tick_on_register = true;  // a cycle begins while the write goes in
    f.cycle();
    lib.tick_on_register = false;
    EXPECT_EQ(exchange_figures(f.exchange).late, 1u);
    f.tick = lib.tick - 1;  // the next trace is that cycle's
    f.cycle();
    EXPECT_FALSE(exchange_visible(f.exchange, batch)) << "the cycle that began meanwhile may not have seen it";
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG | FORCE_FLAG);
    f.cycle();
    EXPECT_TRUE(exchange_visible(f.exchange, batch));
    EXPECT_EQ(lib.flags[1], DEBUG_FLAG);
}

}  // namespace
