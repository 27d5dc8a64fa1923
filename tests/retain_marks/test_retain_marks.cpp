// The names file's retain column against the runtime: after the
// application's init, the walk reports RETAIN_FLAG on an entry exactly when
// the entry's line says retain 1, and the marks are the ones the declaration
// asks for (a variable declared RETAIN, or any instance on its path).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "marks.h"
#include "talvane/debug.h"
#include "talvane/types.hpp"

namespace {

struct Row {
    std::string path;
    uint32_t size = 0;
    std::string retain;
};

std::vector<Row> read_names_file() {
    std::ifstream in(MARKS_NAMES_FILE);
    EXPECT_TRUE(in.good()) << "no names file at " << MARKS_NAMES_FILE;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "index,path,iec_type,type_code,size,retain,location");
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() != 6) continue;
        EXPECT_EQ(f[0], std::to_string(rows.size())) << line;
        rows.push_back({f[1], static_cast<uint32_t>(std::stoul(f[4])), f[5]});
    }
    return rows;
}

// The walk's callback takes no context.
std::vector<uint8_t> walked;
void collect(const VarDescriptor *descriptor) {
    void *storage = nullptr;
    uint8_t flags = 0;
    UnpackVar(descriptor, &storage, &flags);
    walked.push_back(flags);
}

TEST(RetainMarks, TheColumnSaysWhatTheInitMarks) {
    const std::vector<Row> rows = read_names_file();
    config_init__();
    walked.clear();
    __for_each_variable_do(collect);
    ASSERT_EQ(walked.size(), rows.size()) << "every entry of this table is walked";
    uint32_t retained_bytes = 0;
    size_t retained = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ((walked[i] & RETAIN_FLAG) != 0, rows[i].retain == "1") << rows[i].path << " (index " << i << ")";
        if (rows[i].retain == "1") {
            retained_bytes += rows[i].size;
            ++retained;
        }
    }
    EXPECT_GT(retained, 0u);
    EXPECT_LT(retained, rows.size());
    EXPECT_EQ(GetRetainSize(), retained_bytes) << "what the retain file holds";
}

TEST(RetainMarks, FollowTheDeclaration) {
    const std::vector<Row> rows = read_names_file();
    const std::string program = "RES0.INSTANCE0.";
    auto starts = [](const std::string &path, const std::string &prefix) { return path.compare(0, prefix.size(), prefix) == 0; };
    size_t nested = 0;
    for (const Row &row : rows) {
        const bool wanted = starts(row.path, program + "KEPT_") || row.path == program + "LOOSE_BOX.KEPT";
        EXPECT_EQ(row.retain, wanted ? "1" : "0") << row.path;
        // Members of instances nested in a retained one are retained too.
        nested += row.path == program + "KEPT_BOX.DELAY.START" || row.path == program + "KEPT_COUNT.CU_T.M" ||
                  row.path == program + "KEPT_BOX.EN";
    }
    EXPECT_EQ(nested, 3u) << "the table has the nested members this test looks at";
}

}  // namespace
