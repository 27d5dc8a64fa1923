// The location and Modbus address columns of `talvane vars`: where each
// located variable is declared and where a Modbus client finds it.
#pragma once

#include <string>
#include <vector>

#include "host/names.h"

namespace host {
namespace modbus {

// The two columns, padded to a common width each and followed by two spaces:
// the header, then one per shown entry (positions in the table). Empty when
// no shown entry is located, so that the listing of such a table is as before.
std::vector<std::string> located_columns(const NameTable &table, const std::vector<size_t> &shown);

}  // namespace modbus
}  // namespace host
