// The Modbus mapping and the decision of a request (see map.h).
#include "host/modbus/map.h"

#include <algorithm>

namespace host {
namespace modbus {

namespace {

// Function codes of the data functions.
constexpr uint8_t kReadCoils = 0x01;
constexpr uint8_t kReadDiscreteInputs = 0x02;
constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kReadInputRegisters = 0x04;
constexpr uint8_t kWriteSingleCoil = 0x05;
constexpr uint8_t kWriteSingleRegister = 0x06;
constexpr uint8_t kWriteMultipleCoils = 0x0F;
constexpr uint8_t kWriteMultipleRegisters = 0x10;
constexpr uint8_t kMaskWriteRegister = 0x16;
constexpr uint8_t kReadWriteRegisters = 0x17;

// The quantities a request may carry, as the protocol (and libmodbus) allows.
constexpr uint32_t kMaxReadBits = 2000;
// 1968 bits pack into 246 bytes, as much as 123 registers. With the 6 fixed bytes that decide
// expects before the data, either request comes to 252 bytes.
constexpr uint32_t kMaxWriteBits = 1968;
constexpr uint32_t kMaxReadRegisters = 125;
constexpr uint32_t kMaxWriteRegisters = 123;
// Fewer than a plain register write, because the data of this request starts only at byte 10: 10 +
// 2 * 121 is again 252.
constexpr uint32_t kMaxReadWriteWrite = 121;

// Where each area's widths start and how far they reach.
constexpr uint32_t kAreaWords = 1024;      // words (or values) of one width in one area
// The holding registers are split so that no two widths meet: output words take 0-1023, %MW
// 1024-2047, %MD 2048-4095 (two registers each) and %ML 4096-8191 (four each). Raising kAreaWords
// without moving these bases would make them overlap.
constexpr uint32_t kMemoryWordBase = 1024;
constexpr uint32_t kMemoryDwordBase = 2048;
constexpr uint32_t kMemoryLwordBase = 4096;
// Output bits fill coils 0-8191 (1024 bytes of 8 bits), so the memory bits follow directly after
// them.
constexpr uint32_t kMemoryBitBase = 8192;

// Reads two bytes, high byte first: 0x12 0x34 gives 0x1234. The caller must have checked the
// length. The result is 32 bits wide so that an address plus a quantity cannot wrap at 16 bits.
uint32_t be16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Leaves `refused` as a new Decision has it; read_decision and write_decision are the ones that
// clear it.
Decision refuse(uint8_t function, uint8_t exception) {
    Decision d;
    d.function = function;
    d.exception = exception;
    return d;
}

const char *table_name(Table table, bool plural) {
    switch (table) {
        case Table::coils: return plural ? "coils" : "coil";
        case Table::discrete_inputs: return plural ? "discrete inputs" : "discrete input";
        case Table::holding_registers: return plural ? "holding registers" : "holding register";
        case Table::input_registers: return plural ? "input registers" : "input register";
    }
    return "";
}

// The variable that holds `address`, or -1.
int64_t owner(const Map &map, Table table, uint32_t address) {
    // `sorted` holds indices into map.variables, ordered by first address. The search relies on
    // ranges that do not overlap, which build_map ensures by turning away a variable whose address
    // is taken.
    const std::vector<uint32_t> &sorted = map.by_address[static_cast<size_t>(table)];
    // Finds the first variable that starts beyond `address`, so the one before it is the only
    // candidate. With a value at 2048-2049, address 2049 steps back to it and is inside; 2050
    // steps back to it too but fails the range test below and gives -1.
    auto after = std::upper_bound(sorted.begin(), sorted.end(), address, [&](uint32_t a, uint32_t v) {
        return a < map.variables[v].address.first;
    });
    if (after == sorted.begin()) return -1;
    const uint32_t v = *(after - 1);
    const Address &at = map.variables[v].address;
    return address < at.first + at.count ? static_cast<int64_t>(v) : -1;
}

// The writes that registers `first`..`first+count-1` with the values
// `words` (big-endian pairs) make, or the exception that refuses them.
uint8_t register_writes(const Map &map, uint32_t first, uint32_t count, const uint8_t *words,
                        std::vector<VariableWrite> *writes) {
    // Walks value by value rather than register by register. On an exception `writes` may already
    // hold earlier values; write_decision then drops them, so a request is carried out whole or
    // not at all.
    uint32_t address = first;
    while (address < first + count) {
        int64_t v = owner(map, Table::holding_registers, address);
        if (v < 0) return kIllegalDataAddress;
        const MappedVariable &mv = map.variables[static_cast<size_t>(v)];
        // A value goes whole or not at all: the request must start at its
        // first register and reach its last.
        if (mv.address.first != address || mv.address.first + mv.address.count > first + count) {
            return kIllegalDataAddress;
        }
        // Four registers are enough for the widest mapped value, an %ML.
        uint16_t registers[4] = {};
        for (uint32_t k = 0; k < mv.address.count; ++k) {
            // The offset counts from the start of the request, not of the value: in a request from
            // 2048, the value at 2050 takes its first register from bytes 4 and 5.
            registers[k] = static_cast<uint16_t>(be16(words + 2 * (address - first + k)));
        }
        VariableWrite w;
        w.variable = static_cast<uint32_t>(v);
        registers_to_value(registers, mv.size, w.bytes);
        writes->push_back(w);
        address += mv.address.count;
    }
    return 0;
}

// One coil is one variable, so no value can be cut in half here, but a single unmapped coil
// refuses the whole request.
uint8_t coil_writes(const Map &map, uint32_t first, uint32_t count, const uint8_t *bits,
                    std::vector<VariableWrite> *writes) {
    for (uint32_t k = 0; k < count; ++k) {
        int64_t v = owner(map, Table::coils, first + k);
        if (v < 0) return kIllegalDataAddress;
        VariableWrite w;
        w.variable = static_cast<uint32_t>(v);
        // Coils are packed from the lowest bit of each byte: for k = 10 this is bit 2 of the
        // second byte.
        w.bytes[0] = static_cast<uint8_t>((bits[k / 8] >> (k % 8)) & 1u);
        writes->push_back(w);
    }
    return 0;
}

// Whether a read of `count` from `first` is within the quantity limit and
// the table: 0, or the exception.
uint8_t check_read(uint32_t first, uint32_t count, uint32_t limit) {
    // The quantity is judged before the address, so a request wrong in both gets the data value
    // exception.
    if (count < 1 || count > limit) return kIllegalDataValue;
    // Only the end of the table counts here. Addresses inside it that no variable holds are not
    // refused, unlike in a write; read_bits and read_registers give them as 0.
    if (first + count > kAddressCount) return kIllegalDataAddress;
    return 0;
}

Decision read_decision(uint8_t function, Table table, uint32_t first, uint32_t count, uint32_t limit) {
    uint8_t e = check_read(first, count, limit);
    if (e != 0) return refuse(function, e);
    Decision d;
    d.refused = false;
    d.function = function;
    d.reads = true;
    d.read_table = table;
    d.read_first = first;
    d.read_count = count;
    return d;
}

// Takes the exception of register_writes or coil_writes as it is. When that is 0, the list is
// swapped into the decision and the caller's is left empty.
Decision write_decision(uint8_t function, uint8_t exception, std::vector<VariableWrite> *writes) {
    if (exception != 0) return refuse(function, exception);
    Decision d;
    d.refused = false;
    d.function = function;
    d.writes.swap(*writes);
    return d;
}

}  // namespace

// On failure `why` gets the reason and `out` stays untouched; on success `why` is left alone. Each
// index is checked against its limit before it is multiplied, so a huge one cannot wrap into a
// valid address.
bool modbus_address(const Location &l, Address *out, std::string *why) {
    const uint32_t n = l.index;
    Address a;
    const std::string where = location_text(l);
    auto beyond = [&](uint32_t limit, const char *what) {
        *why = where + " is beyond the mapped range (" + what + " " + std::to_string(limit) + ")";
        return false;
    };
    switch (l.width) {
        case LocationWidth::bit:
            if (l.area == LocationArea::memory) {
                const uint32_t bytes = (kAddressCount - kMemoryBitBase) / 8;
                if (n >= bytes) return beyond(bytes, "%MX bytes below");
                // %MX2.3 becomes coil 8192 + 16 + 3 = 8211. Here and below the bit number has to
                // be under 8, or it would land in the next byte's addresses.
                a = {Table::coils, kMemoryBitBase + 8 * n + l.bit, 1};
            } else {
                if (n >= kAreaWords) return beyond(kAreaWords, "bytes below");
                // %QX1.2 becomes coil 10 and %IX1.2 discrete input 10: the same number in
                // different tables.
                a = {l.area == LocationArea::input ? Table::discrete_inputs : Table::coils, 8 * n + l.bit, 1};
            }
            break;
        case LocationWidth::word:
            if (n >= kAreaWords) return beyond(kAreaWords, "words below");
            if (l.area == LocationArea::memory) {
                a = {Table::holding_registers, kMemoryWordBase + n, 1};
            } else {
                a = {l.area == LocationArea::input ? Table::input_registers : Table::holding_registers, n, 1};
            }
            break;
        case LocationWidth::dword:
        case LocationWidth::lword:
            // Only the memory area is mapped at these widths; input and output locations drop
            // through to the refusal after this block.
            if (l.area == LocationArea::memory) {
                if (n >= kAreaWords) return beyond(kAreaWords, "values below");
                // %MD3 becomes holding registers 2054-2055 (2048 + 6) and %ML3 becomes 4108-4111
                // (4096 + 12).
                a = l.width == LocationWidth::dword ? Address{Table::holding_registers, kMemoryDwordBase + 2 * n, 2}
                                                    : Address{Table::holding_registers, kMemoryLwordBase + 4 * n, 4};
                break;
            }
            *why = where + " has no Modbus address (only %MD and %ML of the 32- and 64-bit locations have one)";
            return false;
        case LocationWidth::byte:
            *why = where + " has no Modbus address (bytes are not mapped)";
            return false;
    }
    *out = a;
    return true;
}

std::string address_text(const Address &a) {
    std::string text = table_name(a.table, a.count > 1) + std::string(" ") + std::to_string(a.first);
    if (a.count > 1) text += "-" + std::to_string(a.first + a.count - 1);
    return text;
}

// A located variable that cannot be mapped is left out with a note, and the rest go on. When two
// claim the same address, the one earlier in the table keeps it.
Map build_map(const NameTable &table) {
    Map map;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const VarEntry &e = table.entries[i];
        if (!e.located) continue;
        std::string why;
        Address a;
        if (!modbus_address(e.location, &a, &why)) {
            map.notes.push_back(e.path + ": " + why);
            continue;
        }
        // The value's size must be what the address holds (the names file
        // checked the location against the type; a table built otherwise
        // must not make a read run past a value).
        const uint32_t wanted = a.table == Table::coils || a.table == Table::discrete_inputs ? 1 : 2 * a.count;
        if (e.size != wanted) {
            map.notes.push_back(e.path + ": " + std::to_string(e.size) + " bytes do not fill " + address_text(a));
            continue;
        }
        bool taken = false;
        // Every register of the value is probed, not just the first, since owner depends on ranges
        // that never overlap. The loop ends at the first clash, so a variable gets one such note.
        for (uint32_t k = 0; k < a.count && !taken; ++k) {
            int64_t other = owner(map, a.table, a.first + k);
            if (other >= 0) {
                const std::string &first = table.entries[map.variables[static_cast<size_t>(other)].entry].path;
                map.notes.push_back(e.path + " at " + location_text(e.location) + ": " + address_text(a) +
                                    " is taken by " + first);
                taken = true;
            }
        }
        if (taken) continue;
        MappedVariable mv;
        mv.entry = i;
        mv.address = a;
        mv.size = e.size;
        // Values are packed without padding: sizes 1, 2 and 4 get offsets 0, 1 and 3 in an image
        // of 7 bytes. They may therefore be unaligned and have to be read bytewise or with memcpy.
        mv.offset = static_cast<uint32_t>(map.image_bytes);
        map.image_bytes += e.size;
        map.variables.push_back(mv);
        std::vector<uint32_t> &sorted = map.by_address[static_cast<size_t>(a.table)];
        const uint32_t position = static_cast<uint32_t>(map.variables.size() - 1);
        auto before = [&](uint32_t first, uint32_t v) { return first < map.variables[v].address.first; };
        // Inserting in place keeps the list sorted after each variable, which the next round's
        // owner calls already need.
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), a.first, before), position);
    }
    return map;
}

// Expects the value's bytes lowest first. The 32-bit value 0x11223344, stored as 44 33 22 11,
// gives register 0 = 0x1122 (from bytes 2 and 3) and register 1 = 0x3344.
void value_to_registers(const uint8_t *value, uint32_t size, uint16_t *registers) {
    const uint32_t count = size / 2;
    for (uint32_t k = 0; k < count; ++k) {
        // Register k holds the value's bytes from the top: high word first.
        const uint32_t low = 2 * (count - 1 - k);
        registers[k] = static_cast<uint16_t>(value[low] | value[low + 1] << 8);
    }
}

// The inverse of value_to_registers for sizes of 2 and up; both must keep the same word order, or
// a value written by a client would read back with its words swapped.
void registers_to_value(const uint16_t *registers, uint32_t size, uint8_t *value) {
    if (size == 1) {
        value[0] = registers[0] != 0 ? 1 : 0;
        return;
    }
    const uint32_t count = size / 2;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t low = 2 * (count - 1 - k);
        value[low] = static_cast<uint8_t>(registers[k] & 0xFF);
        value[low + 1] = static_cast<uint8_t>(registers[k] >> 8);
    }
}

// `out` takes one byte per bit, 0 or 1, not packed, so it needs room for `count` bytes.
void read_bits(const Map &map, const uint8_t *image, Table table, uint32_t first, uint32_t count, uint8_t *out) {
    std::fill(out, out + count, 0);
    const std::vector<uint32_t> &sorted = map.by_address[static_cast<size_t>(table)];
    // Each bit covers a single address, so none that starts before `first` can reach into the
    // range, and lower_bound needs no step back.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), first,
                               [&](uint32_t v, uint32_t a) { return map.variables[v].address.first < a; });
    for (; it != sorted.end() && map.variables[*it].address.first < first + count; ++it) {
        const MappedVariable &mv = map.variables[*it];
        out[mv.address.first - first] = image[mv.offset] != 0 ? 1 : 0;
    }
}

void read_registers(const Map &map, const uint8_t *image, Table table, uint32_t first, uint32_t count,
                    uint16_t *out) {
    // Registers that no variable holds keep this 0.
    std::fill(out, out + count, 0);
    const std::vector<uint32_t> &sorted = map.by_address[static_cast<size_t>(table)];
    // A value that starts before `first` may reach into the range.
    auto it = std::upper_bound(sorted.begin(), sorted.end(), first,
                               [&](uint32_t a, uint32_t v) { return a < map.variables[v].address.first; });
    // Needed even when a value starts exactly at `first`, as upper_bound has gone past it. A read
    // from 2055 of a value at 2054-2055 also steps back to it and gets its second register.
    if (it != sorted.begin()) --it;
    for (; it != sorted.end() && map.variables[*it].address.first < first + count; ++it) {
        const MappedVariable &mv = map.variables[*it];
        uint16_t registers[4] = {};
        value_to_registers(image + mv.offset, mv.size, registers);
        for (uint32_t k = 0; k < mv.address.count; ++k) {
            const uint32_t address = mv.address.first + k;
            // Drops the registers outside the range, including all of a stepped-back value that
            // ends before `first`. A read may thus cover part of a value, which register_writes
            // would refuse.
            if (address >= first && address < first + count) out[address - first] = registers[k];
        }
    }
}

namespace {

// Mask Write Register (22): the register's new value from the image's.
Decision mask_write(const Map &map, const uint8_t *image, const uint8_t *pdu, size_t length) {
    const uint8_t function = kMaskWriteRegister;
    // Within bounds before the length test below, because decide has already required 5 bytes.
    const uint32_t address = be16(pdu + 1);
    std::vector<VariableWrite> writes;
    if (length < 7) return refuse(function, kIllegalDataValue);
    const int64_t v = owner(map, Table::holding_registers, address);
    if (v < 0) return refuse(function, kIllegalDataAddress);
    const MappedVariable &mv = map.variables[static_cast<size_t>(v)];
    if (mv.address.count != 1) return refuse(function, kIllegalDataAddress);  // half a value
    uint16_t current = 0;
    value_to_registers(image + mv.offset, mv.size, &current);
    const uint32_t and_mask = be16(pdu + 3), or_mask = be16(pdu + 5);
    // Bits set in and_mask keep their current value, the others come from or_mask: current 0x1234
    // with masks 0xFF00 and 0x0056 gives 0x1200 | 0x0056 = 0x1256. The inverted mask has its upper
    // 16 bits set, but or_mask has none there, so the result fits a register.
    const uint32_t next = (current & and_mask) | (or_mask & ~and_mask);
    // Turned back into the byte order of a request so that register_writes can take it like any
    // other.
    const uint8_t word[2] = {static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next & 0xFF)};
    Decision d = write_decision(function, register_writes(map, address, 1, word, &writes), &writes);
    // libmodbus computes the same value from its mapping: it gets
    // the register as the image holds it.
    d.reads = true;
    d.read_table = Table::holding_registers;
    d.read_first = address;
    d.read_count = 1;
    return d;
}

// Read/Write Multiple Registers (23): the writes, then the read.
Decision read_write(const Map &map, const uint8_t *pdu, size_t length) {
    const uint8_t function = kReadWriteRegisters;
    const uint32_t address = be16(pdu + 1);
    const uint32_t quantity = be16(pdu + 3);
    std::vector<VariableWrite> writes;
    // Must come before the next line, which reads up to byte 9.
    if (length < 10) return refuse(function, kIllegalDataValue);
    const uint32_t write_address = be16(pdu + 5), write_quantity = be16(pdu + 7), bytes = pdu[9];
    // The byte count has to agree with the quantity and the data has to be there in full, or
    // register_writes would read beyond the request.
    if (quantity < 1 || quantity > kMaxReadRegisters || write_quantity < 1 ||
        write_quantity > kMaxReadWriteWrite || bytes != 2 * write_quantity || length < 10 + bytes) {
        return refuse(function, kIllegalDataValue);
    }
    if (address + quantity > kAddressCount || write_address + write_quantity > kAddressCount) {
        return refuse(function, kIllegalDataAddress);
    }
    const uint8_t e = register_writes(map, write_address, write_quantity, pdu + 10, &writes);
    Decision d = write_decision(function, e, &writes);
    // A refusal goes back without a read range.
    if (d.refused) return d;
    d.reads = true;
    d.read_table = Table::holding_registers;
    d.read_first = address;
    d.read_count = quantity;
    return d;
}

}  // namespace

// Changes nothing itself: an accepted write comes back as a list in the decision for the caller to
// carry out. `image` is used only by the mask write, which needs the register's current value.
Decision decide(const Map &map, const uint8_t *image, const uint8_t *pdu, size_t length, bool read_only) {
    // Without a function byte there is none to report, so 0 stands in.
    if (length < 1) return refuse(0, kIllegalFunction);
    const uint8_t function = pdu[0];
    const bool writing = function == kWriteSingleCoil || function == kWriteSingleRegister ||
                         function == kWriteMultipleCoils || function == kWriteMultipleRegisters ||
                         function == kMaskWriteRegister || function == kReadWriteRegisters;
    const bool reading = function == kReadCoils || function == kReadDiscreteInputs ||
                         function == kReadHoldingRegisters || function == kReadInputRegisters;
    if (!writing && !reading) return refuse(function, kIllegalFunction);
    // With read_only set, a write gets the same answer as an unknown function, before its length
    // or address is looked at.
    if (writing && read_only) return refuse(function, kIllegalFunction);
    // Every function's fixed part: an address and a quantity or value.
    if (length < 5) return refuse(function, kIllegalDataValue);
    const uint32_t address = be16(pdu + 1);
    // For the single writes these two bytes are the value, not a count.
    const uint32_t quantity = be16(pdu + 3);
    std::vector<VariableWrite> writes;
    switch (function) {
        case kReadCoils: return read_decision(function, Table::coils, address, quantity, kMaxReadBits);
        case kReadDiscreteInputs:
            return read_decision(function, Table::discrete_inputs, address, quantity, kMaxReadBits);
        case kReadHoldingRegisters:
            return read_decision(function, Table::holding_registers, address, quantity, kMaxReadRegisters);
        case kReadInputRegisters:
            return read_decision(function, Table::input_registers, address, quantity, kMaxReadRegisters);
        case kWriteSingleCoil: {
            // The address comes first here: an unmapped coil with a bad value gets the address
            // exception.
            if (owner(map, Table::coils, address) < 0) return refuse(function, kIllegalDataAddress);
            if (quantity != 0xFF00 && quantity != 0x0000) return refuse(function, kIllegalDataValue);
            // coil_writes takes packed bits, so the one coil is passed as bit 0 of a single byte.
            const uint8_t bit = quantity == 0xFF00 ? 1 : 0;
            return write_decision(function, coil_writes(map, address, 1, &bit, &writes), &writes);
        }
        case kWriteSingleRegister:
            // The value is already a big-endian pair in the request. A register that belongs to a
            // 32- or 64-bit value is refused, since one register cannot fill it. The inner call
            // fills `writes` before write_decision runs.
            return write_decision(function, register_writes(map, address, 1, pdu + 3, &writes), &writes);
        case kWriteMultipleCoils: {
            if (length < 6) return refuse(function, kIllegalDataValue);
            const uint32_t bytes = pdu[5];
            // Ten coils need (10 + 7) / 8 = 2 bytes. Bytes beyond the stated count are tolerated;
            // too few are refused, which keeps coil_writes within the request.
            if (quantity < 1 || quantity > kMaxWriteBits || bytes != (quantity + 7) / 8 || length < 6 + bytes) {
                return refuse(function, kIllegalDataValue);
            }
            if (address + quantity > kAddressCount) return refuse(function, kIllegalDataAddress);
            return write_decision(function, coil_writes(map, address, quantity, pdu + 6, &writes), &writes);
        }
        case kWriteMultipleRegisters: {
            if (length < 6) return refuse(function, kIllegalDataValue);
            const uint32_t bytes = pdu[5];
            if (quantity < 1 || quantity > kMaxWriteRegisters || bytes != 2 * quantity || length < 6 + bytes) {
                return refuse(function, kIllegalDataValue);
            }
            if (address + quantity > kAddressCount) return refuse(function, kIllegalDataAddress);
            return write_decision(function, register_writes(map, address, quantity, pdu + 6, &writes), &writes);
        }
        case kMaskWriteRegister: return mask_write(map, image, pdu, length);
        case kReadWriteRegisters: return read_write(map, pdu, length);
        default: break;
    }
    // The test at the top lets through just the codes that have a case; one added there without a
    // case would end here as a refusal.
    return refuse(function, kIllegalFunction);
}

}  // namespace modbus
}  // namespace host
