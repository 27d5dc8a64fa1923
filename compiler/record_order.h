// The records an application declares (POUs' instance records and the
// records of derived types: structures, long strings, references), each
// after every record it holds, so that C sees a type before its use.
#pragma once

#include <vector>

#include "compiler/model.h"

namespace talvane::compiler {

struct Record {
    const Pou *pou = nullptr;    // a program's or block's instance record
    const Type *type = nullptr;  // or a derived type's record
};

// Every record, the library's included, in dependency order; POUs in
// declaration order otherwise (functions have none).
std::vector<Record> records_in_order(const Model &model);

}  // namespace talvane::compiler
