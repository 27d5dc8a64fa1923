// The Modbus mapping: locations and their addresses, and what requests do to
// the image (pure: no server, no library).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/location.h"
#include "host/modbus/map.h"
#include "host/names.h"

using namespace host;
using namespace host::modbus;

namespace {

// Parsing and printing have to be inverses here: each accepted text must come back from
// location_text unchanged. That is why a place may have only one spelling; a number with a leading
// zero such as %QW01 would be lost in the round trip and print as %QW1.
TEST(ModbusLocation, ParsesOnlyTheFormsOfTheNamesFile) {
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"%IX0.0", true}, {"%QX1.7", true}, {"%IW3", true}, {"%QW0", true}, {"%ID2", true}, {"%QD1", true},
        {"%MX0.1", true}, {"%MW5", true}, {"%MD2", true}, {"%ML1", true}, {"%IB4", true},
        {"%QX1.8", false},   // a byte has bits 0 to 7
        {"%QX1", false},     // a bit needs its byte and bit
        {"%QW1.2", false},   // a word has no bit
        {"%QW01", false},    // one spelling per place
        {"%qw1", false},     // upper case, as the compiler writes it
        {"%RW1", false}, {"%QZ1", false}, {"QW1", false}, {"%QW", false}, {"%QW1 ", false},
        {"%QW99999999999", false},
    };
    for (const Case &c : cases) {
        Location l;
        EXPECT_EQ(parse_location(c.text, &l), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(location_text(l), c.text);
        }
    }
}

// Width alone does not decide. SINT fills one byte just as BOOL does, yet %QX0.0 refuses it, and
// TIME has the eight bytes of %ML0 but is refused as well. So location_fits needs the type's name
// besides its size.
TEST(ModbusLocation, ChecksTheTypeAgainstTheWidth) {
    struct Case {
        const char *location;
        const char *type;
        uint32_t size;
        bool fits;
    } cases[] = {
        {"%QX0.0", "BOOL", 1, true},  {"%QX0.0", "SINT", 1, false}, {"%QW0", "INT", 2, true},
        {"%QW0", "WORD", 2, true},    {"%QW0", "BOOL", 1, false},   {"%QW0", "DINT", 4, false},
        {"%MD0", "REAL", 4, true},    {"%MD0", "DINT", 4, true},    {"%ML0", "LREAL", 8, true},
        {"%ML0", "TIME", 8, false},   {"%IB0", "USINT", 1, true},   {"%MW0", "STRING", 127, false},
    };
    for (const Case &c : cases) {
        Location l;
        // An assertion rather than an expectation, since location_fits would otherwise judge a
        // Location that the parse did not fill.
        ASSERT_TRUE(parse_location(c.location, &l));
        std::string error;
        EXPECT_EQ(location_fits(l, c.type, c.size, &error), c.fits) << c.location << " " << c.type;
        if (!c.fits) {
            EXPECT_NE(error.find(c.location), std::string::npos) << error;
        }
    }
}

// Inputs and %Q places start at 0 of their table, the %M places at fixed bases above them. A bit's
// address is byte * 8 + bit, so %IX2.5 is 21, and %MX3.0 is 8192 + 24 = 8216. %MW5 is 1024 + 5. A
// %MD takes two registers from 2048, so %MD2 starts at 2048 + 2 * 2 = 2052; a %ML takes four from
// 4096, so %ML1 starts at 4100. Each area ends where the next begins, and %MX7167.7 reaches 65535,
// the last 16-bit address.
TEST(ModbusAddress, FollowsTheTable) {
    struct Case {
        const char *location;
        const char *address;  // empty: none
    } cases[] = {
        {"%IX0.0", "discrete input 0"},       {"%IX2.5", "discrete input 21"},
        {"%QX0.0", "coil 0"},                 {"%QX1.7", "coil 15"},
        {"%IW3", "input register 3"},         {"%QW0", "holding register 0"},
        {"%MW5", "holding register 1029"},    {"%MD0", "holding registers 2048-2049"},
        {"%MD2", "holding registers 2052-2053"}, {"%ML1", "holding registers 4100-4103"},
        {"%MX0.1", "coil 8193"},              {"%MX3.0", "coil 8216"},
        {"%QW1023", "holding register 1023"}, {"%QW1024", ""},  // would meet %MW
        {"%MW1024", ""},                      {"%MD1023", "holding registers 4094-4095"},
        {"%MD1024", ""},                      {"%ML1023", "holding registers 8188-8191"},
        {"%QX1023.7", "coil 8191"},           {"%QX1024.0", ""},  // would meet %MX
        {"%MX7167.7", "coil 65535"},          {"%MX7168.0", ""},
        {"%ID0", ""},                         {"%QL0", ""}, {"%IB0", ""},
    };
    for (const Case &c : cases) {
        Location l;
        ASSERT_TRUE(parse_location(c.location, &l)) << c.location;
        Address a;
        std::string why;
        const bool mapped = modbus_address(l, &a, &why);
        EXPECT_EQ(mapped, c.address[0] != '\0') << c.location;
        if (mapped) {
            EXPECT_EQ(address_text(a), c.address) << c.location;
        } else {
            // A place without an address must be named in the reason, because the map's notes are
            // what tells the user which variable is left out.
            EXPECT_NE(why.find(c.location), std::string::npos) << why;
        }
    }
}

// A table with one variable of each kind, the image's values set.
struct Fixture {
    NameTable table;
    Map map;
    std::vector<uint8_t> image;

    // The image can be sized only after build_map, which settles image_bytes. The first six rows
    // are mapped in file order, so here the position in map.variables equals the row's index; the
    // tests use these numbers for both. The values are given low byte first, as they lie in
    // memory.
    Fixture() {
        const std::string text =
            "index,path,iec_type,type_code,size,retain,location\n"
            "0,P.BIT,BOOL,15,1,0,%QX0.1\n"
            "1,P.IN,BOOL,15,1,0,%IX0.0\n"
            "2,P.W,INT,3,2,0,%QW2\n"
            "3,P.IW,UINT,7,2,0,%IW0\n"
            "4,P.D,DINT,4,4,0,%MD0\n"
            "5,P.L,DINT,4,4,0,%MD1\n"
            "6,P.LOOSE,INT,3,2,0,\n"
            "7,P.NONE,DINT,4,4,0,%QD0\n"
            "8,P.TWICE,INT,3,2,0,%QW2\n";
        std::string error;
        EXPECT_TRUE(parse_names(text, &table, &error)) << error;
        map = build_map(table);
        image.assign(map.image_bytes, 0);
        set(0, {1});
        set(1, {1});
        set(2, {0x34, 0x12});               // 0x1234
        set(3, {0xFF, 0xFF});
        set(4, {0x44, 0x33, 0x22, 0x11});   // 0x11223344: 0x1122 then 0x3344
        set(5, {0x01, 0x00, 0x00, 0x80});
    }
    // The position is that in map.variables, and nothing checks the length: pass exactly as many
    // bytes as the variable has, or the copy runs into its neighbour in the image.
    void set(size_t variable, std::vector<uint8_t> bytes) {
        memcpy(image.data() + map.variables[variable].offset, bytes.data(), bytes.size());
    }
    // The image is passed as const, so a decision only lists the writes it would make. Several
    // requests can be decided in one test against the same starting values.
    Decision decide_pdu(std::vector<uint8_t> pdu, bool read_only = false) const {
        return decide(map, image.data(), pdu.data(), pdu.size(), read_only);
    }
};

// Nine rows give six mapped variables and two notes. P.LOOSE has no location and is passed over
// without a note; P.NONE has a location with no address, and P.TWICE repeats %QW2. On a clash the
// earlier row keeps the address, and the note names both variables.
TEST(ModbusMap, LeavesOutWhatHasNoAddressOrClashes) {
    Fixture f;
    ASSERT_EQ(f.map.variables.size(), 6u);
    ASSERT_EQ(f.map.notes.size(), 2u);
    EXPECT_NE(f.map.notes[0].find("P.NONE"), std::string::npos) << f.map.notes[0];
    EXPECT_NE(f.map.notes[1].find("P.TWICE"), std::string::npos) << f.map.notes[1];
    EXPECT_NE(f.map.notes[1].find("taken by P.W"), std::string::npos) << f.map.notes[1];
}

TEST(ModbusMap, ReadsAnswerFromTheImageAndZeroElsewhere) {
    Fixture f;
    uint16_t registers[8];
    // Registers 2047 to 2052 cover both DINTs and one unmapped register on each side. P.L holds
    // the bytes 01 00 00 80, which is 0x80000001, so its two registers read 0x8000 and then
    // 0x0001.
    read_registers(f.map, f.image.data(), Table::holding_registers, 2047, 6, registers);
    const uint16_t wanted[] = {0, 0x1122, 0x3344, 0x8000, 0x0001, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(registers[k], wanted[k]) << k;
    // A range that starts inside a value reads its lower words.
    read_registers(f.map, f.image.data(), Table::holding_registers, 2049, 1, registers);
    EXPECT_EQ(registers[0], 0x3344);
    read_registers(f.map, f.image.data(), Table::holding_registers, 1, 3, registers);
    EXPECT_EQ(registers[0], 0);
    EXPECT_EQ(registers[1], 0x1234);
    read_registers(f.map, f.image.data(), Table::input_registers, 0, 1, registers);
    EXPECT_EQ(registers[0], 0xFFFF);
    // read_bits gives one byte for each bit, 0 or 1, not the packed form of a Modbus answer.
    uint8_t bits[4];
    read_bits(f.map, f.image.data(), Table::coils, 0, 3, bits);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 1);
    EXPECT_EQ(bits[2], 0);
    read_bits(f.map, f.image.data(), Table::discrete_inputs, 0, 1, bits);
    EXPECT_EQ(bits[0], 1);
}

// The eight bytes are 0x0807060504030201 in little-endian memory. The first register takes the
// highest word, 0x0807, and the last the lowest, 0x0201; going back must restore the same byte
// order.
TEST(ModbusMap, RegistersRoundTripHighWordFirst) {
    const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint16_t registers[4];
    value_to_registers(value, 8, registers);
    EXPECT_EQ(registers[0], 0x0807);
    EXPECT_EQ(registers[3], 0x0201);
    uint8_t back[8];
    registers_to_value(registers, 8, back);
    EXPECT_EQ(memcmp(back, value, 8), 0);
}

// A request is the function code followed by 16-bit fields, high byte first, so 0x08, 0x00
// addresses register 2048, the first of P.D. Exception 1 refuses the function, 2 the address and 3
// a value or length. The limits are tried on both sides: 125 registers (0x7D) pass and 126 do not,
// 2000 coils (0x07D0) pass and 2001 do not. Unmapped places may be read but not written.
TEST(ModbusMap, DecidesEachRequest) {
    Fixture f;
    struct Case {
        const char *what;
        std::vector<uint8_t> pdu;
        bool read_only;
        uint8_t exception;  // 0: answered
        // Counts variables, not registers: four registers that fill two DINTs make two writes.
        size_t writes;
    } cases[] = {
        {"read holding", {0x03, 0x00, 0x00, 0x00, 0x7D}, false, 0, 0},
        {"read 126 registers", {0x03, 0x00, 0x00, 0x00, 0x7E}, false, 3, 0},
        {"read 0 registers", {0x03, 0x00, 0x00, 0x00, 0x00}, false, 3, 0},
        {"read past the table", {0x03, 0xFF, 0xFF, 0x00, 0x02}, false, 2, 0},
        {"read unmapped coils", {0x01, 0x10, 0x00, 0x07, 0xD0}, false, 0, 0},
        {"read 2001 coils", {0x01, 0x00, 0x00, 0x07, 0xD1}, false, 3, 0},
        {"read inputs read only", {0x02, 0x00, 0x00, 0x00, 0x01}, true, 0, 0},
        {"write a register", {0x06, 0x00, 0x02, 0xAB, 0xCD}, false, 0, 1},
        {"write an unmapped register", {0x06, 0x00, 0x03, 0x00, 0x01}, false, 2, 0},
        {"write half a DINT", {0x06, 0x08, 0x00, 0x00, 0x01}, false, 2, 0},
        {"write the other half", {0x06, 0x08, 0x01, 0x00, 0x01}, false, 2, 0},
        {"write a DINT", {0x10, 0x08, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}, false, 0, 1},
        {"write two DINTs", {0x10, 0x08, 0x00, 0x00, 0x04, 0x08, 0, 1, 0, 2, 0, 3, 0, 4}, false, 0, 2},
        {"write a DINT and a gap", {0x10, 0x08, 0x00, 0x00, 0x05, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5}, false, 2, 0},
        {"write with a short byte count", {0x10, 0x08, 0x00, 0x00, 0x02, 0x03, 0x12, 0x34, 0x56}, false, 3, 0},
        {"write with missing data", {0x10, 0x08, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34}, false, 3, 0},
        {"write a coil", {0x05, 0x00, 0x01, 0xFF, 0x00}, false, 0, 1},
        {"write a coil to 0x1234", {0x05, 0x00, 0x01, 0x12, 0x34}, false, 3, 0},
        {"write an unmapped coil", {0x05, 0x00, 0x02, 0xFF, 0x00}, false, 2, 0},
        {"write coils 1..1", {0x0F, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01}, false, 0, 1},
        {"write coils 0..1", {0x0F, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03}, false, 2, 0},
        {"mask write", {0x16, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00}, false, 0, 1},
        {"mask write half a DINT", {0x16, 0x08, 0x00, 0x00, 0xFF, 0x00, 0x00}, false, 2, 0},
        {"read and write", {0x17, 0x08, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x02, 0x00, 0x07}, false, 0, 1},
        {"write read only", {0x06, 0x00, 0x02, 0xAB, 0xCD}, true, 1, 0},
        {"write coil read only", {0x05, 0x00, 0x01, 0xFF, 0x00}, true, 1, 0},
        {"diagnostics", {0x08, 0x00, 0x00, 0x00, 0x00}, false, 1, 0},
        {"report server id", {0x11}, false, 1, 0},
        {"user code", {0x41, 0x00}, false, 1, 0},
        {"short read", {0x03, 0x00}, false, 3, 0},
        {"nothing", {}, false, 1, 0},
    };
    for (const Case &c : cases) {
        Decision d = f.decide_pdu(c.pdu, c.read_only);
        EXPECT_EQ(d.refused, c.exception != 0) << c.what;
        if (c.exception != 0) {
            EXPECT_EQ(d.exception, c.exception) << c.what;
        }
        // Checked for refused requests too: they must carry no writes at all. A DINT followed by a
        // gap, or coils 0..1 with only coil 1 mapped, is refused whole instead of being written in
        // part.
        EXPECT_EQ(d.writes.size(), c.writes) << c.what;
    }
}

TEST(ModbusMap, WritesCarryTheValuesAsTheyLieInMemory) {
    Fixture f;
    // The registers 0x1234 and 0x5678 form 0x12345678, which must come out low byte first so that
    // the bytes can be copied into the variable as they are.
    Decision d = f.decide_pdu({0x10, 0x08, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78});
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0].variable, 4u);
    const uint8_t dint[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(memcmp(d.writes[0].bytes, dint, 4), 0);
    // The value 0x0000 switches a coil off, as 0xFF00 switches it on.
    d = f.decide_pdu({0x05, 0x00, 0x01, 0x00, 0x00});
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0].bytes[0], 0);
    // A mask write keeps the bits the AND mask keeps, from the image's value.
    d = f.decide_pdu({0x16, 0x00, 0x02, 0x00, 0xF0, 0x00, 0x05});
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0].bytes[0], 0x35);  // 0x1234 & 0x00F0 | 0x0005 & ~0x00F0
    // 0x1234 & 0x00F0 leaves 0x0030, and the OR mask adds 0x0005, giving 0x0035. The old high byte
    // 0x12 is gone because the AND mask keeps none of it.
    EXPECT_EQ(d.writes[0].bytes[1], 0x00);
}

}  // namespace
