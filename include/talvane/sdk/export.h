/* TALVANE_EXPORT marks what an application library exports. The library is
 * built with hidden visibility, so a host sees exactly the names it binds
 * to: the runtime's calls and the application's entry points and data.
 * Valid C and C++. */
#ifndef TALVANE_SDK_EXPORT_H
#define TALVANE_SDK_EXPORT_H

#if defined(_WIN32)
#define TALVANE_EXPORT __declspec(dllexport)
#else
#define TALVANE_EXPORT __attribute__((visibility("default")))
#endif

#endif
