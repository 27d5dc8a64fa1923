// The bell library as a host's debugger sees it: every export of the debugger
// and the retain store by its C name, the variable table itself kept inside,
// and the names file that describes the table shipped beside the library.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/host_services.h"
#include "talvane/talvane.h"

namespace {

// Loaded as a host loads it, every symbol bound at once.
char load_error[512] = "";
PlatLibrary *library() {
    static PlatLibrary *handle = plat_library_open(TALVANE_LIBRARY, load_error, sizeof load_error);
    return handle;
}

const char *const exported_names[] = {
    // Variable table and cell access
    "__for_each_variable_do", "UnpackVar", "GetRetainSize", "GetRetainSizeIterator", "retain_size",
    // Cycle passes
    "DebugIterator", "RetainIterator", "RemindIterator", "debug_buffer",
    // Host debug interface
    "RegisterDebugVariable", "ResetDebugVariables", "ResetDebugVariablesIterator", "GetDebugData",
    "FreeDebugData",
    // Retain store
    "InitRetain", "CleanupRetain", "CheckRetainBuffer", "CheckRetainFile", "CheckFileCRC", "CheckFilehash",
    "RetainSaveNeeded", "InValidateRetainBuffer", "ValidateRetainBuffer", "Retain", "Remind",
    "GenerateCRC32Sum", "PLC_ID", "retain_info", "retain_buffer", "retain_crc", "rb_file", "rb_file_bckp",
};

// The table is the application's own; hosts know it from the names file.
const char *const hidden_names[] = {"dbgvardsc", "dbgvardsc_count", "debug_buffer_capacity", "crc32_table",
                                    "buffer_state", "buffer_cursor", "last_save"};

TEST(DebugExports, EveryNameIsExportedWithCLinkage) {
    ASSERT_NE(library(), nullptr) << load_error;
    for (const char *name : exported_names) EXPECT_NE(plat_library_symbol(library(), name), nullptr) << name;
}

TEST(DebugExports, TheTableAndThePrivateStateStayInside) {
    ASSERT_NE(library(), nullptr) << load_error;
    for (const char *name : hidden_names) EXPECT_EQ(plat_library_symbol(library(), name), nullptr) << name;
}

TEST(DebugExports, FileNamesAndTheNamesFileAreWhereHostsLook) {
    ASSERT_NE(library(), nullptr) << load_error;
    const auto *main_name = static_cast<const char *>(plat_library_symbol(library(), "rb_file"));
    const auto *backup_name = static_cast<const char *>(plat_library_symbol(library(), "rb_file_bckp"));
    ASSERT_TRUE(main_name && backup_name);
    EXPECT_STREQ(main_name, "retain_buffer_file");
    EXPECT_STREQ(backup_name, "retain_buffer_file.bak");
    const std::filesystem::path lib(TALVANE_LIBRARY);
    EXPECT_TRUE(std::filesystem::exists(lib.parent_path() / "talvane.variables.csv"));
}

}  // namespace
