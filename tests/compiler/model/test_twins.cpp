// Today's applications compiled by talvane-stc and linked with their
// hand-written bodies: each library's variable table, read through its
// exports as a host reads it, has the entries of the application's names
// file (the generator's), with the same type codes, in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_services.h"

namespace {

// The type codes of a names file's rows, in order.
std::vector<uint32_t> type_codes(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::vector<uint32_t> codes;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // index,path,iec_type,type_code,... (these applications' paths hold no comma)
        std::stringstream fields(line);
        std::string field;
        for (int i = 0; i < 4; ++i) std::getline(fields, field, ',');
        codes.push_back(static_cast<uint32_t>(std::stoul(field)));
    }
    return codes;
}

struct Twin {
    const char *library;
    const char *names;
};

TEST(Twins, TablesMatchTheNamesFiles) {
    const Twin twins[] = {
        {TALVANE_TWIN_BELL, "bell"},
        {TALVANE_TWIN_TANK, "tank"},
        {TALVANE_TWIN_MARKS, "marks"},
        {TALVANE_TWIN_PYAPP, "pyapp"},
    };
    for (const Twin &twin : twins) {
        char error[512] = "";
        PlatLibrary *library = plat_library_open(twin.library, error, sizeof error);
        ASSERT_NE(library, nullptr) << twin.library << ": " << error;
        auto count = reinterpret_cast<uint32_t (*)(void)>(plat_library_symbol(library, "talvane_variable_count"));
        auto type = reinterpret_cast<uint32_t (*)(uint32_t)>(plat_library_symbol(library, "talvane_variable_type"));
        ASSERT_NE(count, nullptr) << twin.names;
        ASSERT_NE(type, nullptr) << twin.names;
        std::vector<uint32_t> expected = type_codes(std::string(TALVANE_EXPECTED_DIR) + "/" + twin.names + ".variables.csv");
        ASSERT_EQ(count(), expected.size()) << twin.names;
        for (uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(type(i), expected[i]) << twin.names << " entry " << i;
        EXPECT_NE(plat_library_symbol(library, "config_init__"), nullptr) << twin.names;
        EXPECT_NE(plat_library_symbol(library, "RES0__INSTANCE0"), nullptr) << twin.names;
        plat_library_close(library);
    }
}

}  // namespace
