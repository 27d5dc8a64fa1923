# The Win32 backend of the platform layer (paths relative to this folder).
# The root CMakeLists.txt includes the sources.cmake of the backend that
# TALVANE_PLATFORM names.

# What the runtime library contains.
set(TALVANE_PLATFORM_SOURCES
  clock.cpp
  error.cpp
  file.cpp
  lock.cpp
  memory.cpp
  semaphore.cpp
  thread.cpp
  timer.cpp)
# winmm: timeBeginPeriod.
set(TALVANE_PLATFORM_LIBRARIES winmm)
# The library's load glue, which calls into the runtime: part of the
# runtime, not of the platform objects that host programs link too.
set(TALVANE_PLATFORM_LOAD_GLUE module_glue.cpp)

# The services of platform/host_services.h, for host programs only.
set(TALVANE_HOST_PLATFORM_SOURCES
  host/console.cpp
  host/environment.cpp
  host/files.cpp
  host/library.cpp
  host/privileges.cpp
  host/process.cpp
  host/same_file.cpp
  host/stop_signal.cpp
  host/thread_priority.cpp)
set(TALVANE_HOST_PLATFORM_LIBRARIES "")
