// The library's load and unload hooks. They are not exported: the platform
// backend's load glue (platform/<backend>/module_glue.cpp) runs
// talvane_dll_init when the library is loaded, before any export can be
// called, and talvane_dll_destroy when it is unloaded, after the last.
#pragma once

extern "C" {
void talvane_dll_init(void);
void talvane_dll_destroy(void);
}
