// Load glue on Win32. In the DLL, the loader calls DllMain on process attach
// (before any export can be called) and on process detach (after the last
// call). A program that links the runtime in (the tests, the benchmarks) has
// no DllMain called for it, so a static object initialises the lock there;
// it tells the two cases apart by comparing the module that holds it with the
// process's program module.
#include <windows.h>

#include "startup/module.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the module this code is linked into

namespace {

bool linked_into_program() {
    return GetModuleHandleA(nullptr) == reinterpret_cast<HMODULE>(&__ImageBase);
}

// In a program the lock is never destroyed: exit() runs static destructors
// while the program's other threads still run (a cycle thread that was not
// stopped, say), and one of them could still enter it. The system frees it
// with the process.
struct ProgramGlue {
    ProgramGlue() {
        if (linked_into_program()) talvane_dll_init();
    }
} program_glue;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) talvane_dll_init();
    if (reason == DLL_PROCESS_DETACH) talvane_dll_destroy();
    return TRUE;
}
