// The Modbus mapping on arbitrary tables and requests. The first byte tells
// how many located variables the table has (up to 15), three bytes each say
// where one sits (area and width, index, bit); the rest is a request's PDU.
// Checked: a refusal carries an exception of the protocol and no writes; an
// answered read stays within its table and the protocol's quantities; the
// writes of an answered request, carried into the image, read back as
// exactly what the request wrote (so every address it wrote is a variable's,
// and every multi-register value was written whole).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/location.h"
#include "host/modbus/map.h"
#include "host/names.h"

using namespace host;
using namespace host::modbus;

namespace {

const char *const kTypeOfSize[] = {"", "BOOL", "INT", "", "DINT", "", "", "", "LINT"};
const uint32_t kCodeOfSize[] = {0, 15, 3, 0, 4, 0, 0, 0, 5};

uint32_t be16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

NameTable table_of(const uint8_t *data, size_t count) {
    NameTable table;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *type_spec = data + 3 * i;
        Location l;
        l.area = static_cast<LocationArea>(type_spec[0] % 3);
        l.width = static_cast<LocationWidth>((type_spec[0] / 3) % 5);
        l.index = type_spec[1] | static_cast<uint32_t>(type_spec[0] & 0xC0) << 2;  // up to 1023, so some reach the limits
        l.bit = type_spec[2] % 8;
        VarEntry e;
        e.index = static_cast<uint32_t>(i);
        e.path = "P.V" + std::to_string(i);
        e.size = location_value_size(l.width);
        if (l.width == LocationWidth::byte) e.size = 1;
        e.iec_type = l.width == LocationWidth::byte ? "BYTE" : kTypeOfSize[e.size];
        e.type_code = l.width == LocationWidth::byte ? 11 : kCodeOfSize[e.size];
        e.located = true;
        e.location = l;
        table.entries.push_back(e);
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const size_t count = data[0] % 16;
    if (size < 1 + 3 * count) return 0;
    const NameTable table = table_of(data + 1, count);
    const Map map = build_map(table);
    if (map.variables.size() + map.notes.size() != count) abort();
    std::vector<uint8_t> image(map.image_bytes);
    for (size_t k = 0; k < image.size(); ++k) image[k] = static_cast<uint8_t>(k * 37 + 11);

    const uint8_t *pdu = data + 1 + 3 * count;
    const size_t length = size - 1 - 3 * count;
    const Decision d = decide(map, image.data(), pdu, length, false);
    if (d.refused) {
        if (d.exception < kIllegalFunction || d.exception > kIllegalDataValue || !d.writes.empty()) abort();
        return 0;
    }
    if (d.reads) {
        if (d.read_count < 1 || d.read_count > 2000 || d.read_first + d.read_count > kAddressCount) abort();
        std::vector<uint16_t> registers(d.read_count);
        std::vector<uint8_t> bits(d.read_count);
        read_registers(map, image.data(), d.read_table, d.read_first, d.read_count, registers.data());
        read_bits(map, image.data(), d.read_table, d.read_first, d.read_count, bits.data());
    }
    if (d.writes.empty()) return 0;
    // Carry the writes into the image, as the exchange carries them into the
    // cells, then read the written range back.
    for (const VariableWrite &w : d.writes) {
        if (w.variable >= map.variables.size()) abort();
        const MappedVariable &mv = map.variables[w.variable];
        if (mv.address.table != Table::coils && mv.address.table != Table::holding_registers) abort();
        memcpy(image.data() + mv.offset, w.bytes, mv.size);
    }
    const uint8_t function = pdu[0];
    if (function == 0x10 || function == 0x06) {
        const uint32_t first = be16(pdu + 1);
        const uint32_t n = function == 0x06 ? 1 : be16(pdu + 3);
        const uint8_t *words = pdu + (function == 0x06 ? 3 : 6);
        std::vector<uint16_t> back(n);
        read_registers(map, image.data(), Table::holding_registers, first, n, back.data());
        for (uint32_t k = 0; k < n; ++k) {
            if (back[k] != be16(words + 2 * k)) abort();
        }
    } else if (function == 0x0F || function == 0x05) {
        const uint32_t first = be16(pdu + 1);
        const uint32_t n = function == 0x05 ? 1 : be16(pdu + 3);
        std::vector<uint8_t> back(n);
        read_bits(map, image.data(), Table::coils, first, n, back.data());
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t wanted = function == 0x05 ? (pdu[3] == 0xFF ? 1 : 0) : (pdu[6 + k / 8] >> (k % 8)) & 1;
            if (back[k] != wanted) abort();
        }
    }
    return 0;
}
