// Load glue on Win32. In the DLL, the loader calls DllMain on process attach
// (before any export can be called) and on process detach (after the last
// call). A program that links the runtime in (the tests, the benchmarks) has
// no DllMain called for it, so a static object does the same there; it
// tells the two cases apart by comparing the module that holds it with the
// process's program module.
#include <windows.h>

#include "startup/module.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the module this code is linked into

namespace {

bool linked_into_program() {
    return GetModuleHandleA(nullptr) == reinterpret_cast<HMODULE>(&__ImageBase);
}

struct ProgramGlue {
    ProgramGlue() {
        if (linked_into_program()) talvane_dll_init();
    }
    ~ProgramGlue() {
        if (linked_into_program()) talvane_dll_destroy();
    }
    ProgramGlue(const ProgramGlue &) = delete;
    ProgramGlue &operator=(const ProgramGlue &) = delete;
} program_glue;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) talvane_dll_init();
    if (reason == DLL_PROCESS_DETACH) talvane_dll_destroy();
    return TRUE;
}
