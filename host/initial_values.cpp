// Reading initial values through the table walk.
#include "host/initial_values.h"

#include <cstring>

#include "host/text.h"
#include "host/values.h"
#include "talvane/talvane.h"
#include "talvane/types.hpp"

namespace host {

namespace {

// The walk's callback takes no context, so the values it collects go to
// module state; `talvane vars` reads them once, on one thread.
struct Walk {
    decltype(&UnpackVar) unpack = nullptr;
    std::vector<std::vector<uint8_t>> values;  // per walked entry
};
Walk walk;

void collect(const VarDescriptor *descriptor) {
    void *storage = nullptr;
    uint8_t flags = 0;
    void *value = walk.unpack(descriptor, &storage, &flags);
    std::vector<uint8_t> bytes;
    uint32_t size = descriptor != nullptr ? talvane::type_size(descriptor->type) : 0;
    if (value != nullptr && size != 0) bytes.assign(static_cast<uint8_t *>(value), static_cast<uint8_t *>(value) + size);
    walk.values.push_back(bytes);
}

template <typename Fn>
bool bind(PlatLibrary *library, const char *name, Fn *out) {
    void *address = plat_library_symbol(library, name);
    if (address == nullptr) return false;
    memcpy(out, &address, sizeof address);
    return true;
}

}  // namespace

std::vector<std::string> initial_values(PlatLibrary *library, const NameTable &table) {
    std::vector<std::string> shown(table.entries.size(), "-");
    void (*config_init)() = nullptr;
    decltype(&__for_each_variable_do) for_each = nullptr;
    if (!bind(library, "config_init__", &config_init) || !bind(library, "__for_each_variable_do", &for_each) ||
        !bind(library, "UnpackVar", &walk.unpack)) {
        return shown;
    }
    config_init();
    walk.values.clear();
    for_each(collect);
    // The walk passes over the entries of code TYPE_CODE_SKIP and calls back
    // for every other one in index order; the names file lists them all.
    std::vector<size_t> walked;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (table.entries[i].type_code != TYPE_CODE_SKIP) walked.push_back(i);
    }
    // A names file that does not describe this library's table (another
    // count of entries) gives no values rather than misplaced ones.
    if (walked.size() != walk.values.size()) return shown;
    for (size_t k = 0; k < walked.size(); ++k) {
        const VarEntry &entry = table.entries[walked[k]];
        const std::vector<uint8_t> &bytes = walk.values[k];
        ValueType type = value_type_of(entry);
        if (!traceable(entry) || type.kind == ValueKind::opaque || bytes.size() < type.size) continue;
        shown[walked[k]] = printable(format_value(type, bytes.data(), bytes.size()));
    }
    return shown;
}

namespace {

struct FlagsWalk {
    UnpackVariable unpack = nullptr;
    std::vector<uint8_t> flags;
};
FlagsWalk flags_walk;

void collect_flags(const VarDescriptor *descriptor) {
    void *storage = nullptr;
    uint8_t flags = 0;
    flags_walk.unpack(descriptor, &storage, &flags);
    flags_walk.flags.push_back(flags);
}

}  // namespace

bool walked_flags(ForEachVariable for_each, UnpackVariable unpack, std::vector<uint8_t> *flags) {
    flags->clear();
    if (for_each == nullptr || unpack == nullptr) return false;
    flags_walk.unpack = unpack;
    flags_walk.flags.clear();
    for_each(collect_flags);
    flags->swap(flags_walk.flags);
    return true;
}

bool walked_flags(PlatLibrary *library, std::vector<uint8_t> *flags) {
    ForEachVariable for_each = nullptr;
    UnpackVariable unpack = nullptr;
    bind(library, "__for_each_variable_do", &for_each);
    bind(library, "UnpackVar", &unpack);
    return walked_flags(for_each, unpack, flags);
}

}  // namespace host
