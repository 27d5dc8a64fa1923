// Marks the library's exported functions and data. Everything else is built
// with hidden visibility, so a host sees exactly the names it binds to.
#pragma once

#if defined(_WIN32)
#define TALVANE_EXPORT __declspec(dllexport)
#else
#define TALVANE_EXPORT __attribute__((visibility("default")))
#endif
