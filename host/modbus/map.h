// The Modbus mapping: where each located variable sits in the four Modbus
// tables, and what a request does to the process image. Pure: no sockets,
// no library, no threads, so that the unit tests and the fuzz harness take
// it whole.
//
//   %IXa.b  discrete input 8a+b (read only)   %QXa.b  coil 8a+b
//   %IWn    input register n (read only)      %QWn    holding register n
//   %MWn    holding register 1024+n           %MDn    holding registers 2048+2n, 2049+2n
//   %MLn    holding registers 4096+4n .. 4099+4n      %MXa.b  coil 8192+8a+b
//
// Each area keeps to its own range, so that no two widths meet: %QX and
// %QW below 1024 words (8192 coils), %MW below 1024 words, %MD and %ML below
// 1024 each. A 32- or 64-bit value takes its registers high word first,
// every value as its bit pattern (a REAL's IEEE bits, a signed value's two's
// complement). The other locations (%IB, %QD, %IL, ...) have no Modbus
// address: the mapping leaves them out and says so.
//
// A request is decided here whole before anything of it is carried out: a
// read of an address that no variable holds answers 0; a write must cover
// only addresses that variables hold, and each multi-register value whole
// (a value half written would pair with a half of another cycle), or it is
// refused with illegal-data-address and changes nothing. Counts and lengths
// are checked as libmodbus checks them (illegal-data-value); a function
// code outside the data functions is refused with illegal-function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/location.h"
#include "host/names.h"

namespace host {
namespace modbus {

enum class Table : uint8_t { coils, discrete_inputs, holding_registers, input_registers };
constexpr size_t kTableCount = 4;
constexpr uint32_t kAddressCount = 65536;  // addresses 0 to 65535 in each table

// Exception codes of the protocol.
constexpr uint8_t kIllegalFunction = 1;
constexpr uint8_t kIllegalDataAddress = 2;
constexpr uint8_t kIllegalDataValue = 3;

struct Address {
    Table table = Table::coils;
    uint32_t first = 0;
    uint32_t count = 0;  // 1 for a bit; 1, 2 or 4 registers
};

// Where a location sits. False, with the reason in `why`, for a location
// that has no Modbus address.
bool modbus_address(const Location &location, Address *out, std::string *why);
// "coil 3", "holding register 2048-2049", "input register 5", ...
std::string address_text(const Address &address);

struct MappedVariable {
    size_t entry = 0;     // position in the name table
    Address address;
    uint32_t size = 0;    // the value's bytes: 1 (a BOOL), 2, 4 or 8
    uint32_t offset = 0;  // where the value sits in the image
};

struct Map {
    std::vector<MappedVariable> variables;            // in table order
    std::vector<uint32_t> by_address[kTableCount];    // positions in `variables`, by first address
    size_t image_bytes = 0;                           // the image: every value at its offset
    std::vector<std::string> notes;                   // located variables left out, and why
};

// The mapping of a table's located variables. A located variable whose
// location has no address, or whose addresses another variable took first
// (in table order), is left out with a note.
Map build_map(const NameTable &table);

// The values of `count` addresses from `first` as the image holds them: a
// bit 0 or 1, a register its 16 bits; 0 where no variable sits. The range
// must lie within the table.
void read_bits(const Map &map, const uint8_t *image, Table table, uint32_t first, uint32_t count, uint8_t *out);
void read_registers(const Map &map, const uint8_t *image, Table table, uint32_t first, uint32_t count,
                    uint16_t *out);

// One variable's new value, as a request writes it.
struct VariableWrite {
    uint32_t variable = 0;  // position in Map::variables
    uint8_t bytes[8] = {};  // `size` bytes of the value, as it lies in memory
};

struct Decision {
    bool refused = true;
    uint8_t function = 0;
    uint8_t exception = kIllegalFunction;  // when refused
    // What the answer reads (also for a mask write, which answers with the
    // request itself but needs the register's value): fill it from the
    // image before the reply.
    bool reads = false;
    Table read_table = Table::coils;
    uint32_t read_first = 0;
    uint32_t read_count = 0;
    std::vector<VariableWrite> writes;  // carried out together, in one cycle
};

// Decides a request: `pdu` is its function code and data (the frame without
// its header), `length` their bytes. `image` gives the current values a
// mask write keeps. With `read_only` every writing function is refused
// (illegal-function).
Decision decide(const Map &map, const uint8_t *image, const uint8_t *pdu, size_t length, bool read_only);

// A variable's value as its registers hold it, high word first, and back.
void value_to_registers(const uint8_t *value, uint32_t size, uint16_t *registers);
void registers_to_value(const uint16_t *registers, uint32_t size, uint8_t *value);

}  // namespace modbus
}  // namespace host
