// Load glue of an ELF shared library (or of a program that links the
// runtime in): the loader runs constructors before anything of the object
// can be called, and destructors when it is unloaded or the process exits.
#include "startup/module.h"

namespace {
__attribute__((constructor)) void on_load() { talvane_dll_init(); }
__attribute__((destructor)) void on_unload() { talvane_dll_destroy(); }
}  // namespace
