// Golden diagnostics: every diagnostics/NAME.st is compiled and what the
// compiler prints must equal diagnostics/NAME.expected byte for byte
// (messages, lines, columns, carets, every error of the run). A new case
// is two new files in that folder; TALVANE_UPDATE_GOLDEN=1 in the
// environment writes the .expected files from what is printed instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "golden_stages.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> cases() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(TALVANE_GOLDEN_DIR))
        if (entry.path().extension() == ".st") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GoldenDiagnostics : public testing::TestWithParam<std::string> {};

TEST_P(GoldenDiagnostics, PrintsTheExpectedMessages) {
    const fs::path dir = TALVANE_GOLDEN_DIR;
    fs::current_path(dir);
    std::ostringstream printed;
    talvane::compiler::test::run_golden_stages(GetParam() + ".st", printed);
    const fs::path expected_file = dir / (GetParam() + ".expected");
    const char *update = std::getenv("TALVANE_UPDATE_GOLDEN");
    if (update && *update == '1') {
        std::ofstream(expected_file, std::ios::binary) << printed.str();
        return;
    }
    ASSERT_TRUE(fs::exists(expected_file)) << expected_file << " is missing; this run printed:\n" << printed.str();
    EXPECT_EQ(printed.str(), read(expected_file));
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenDiagnostics, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<std::string> &param) {
                             std::string name = param.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
