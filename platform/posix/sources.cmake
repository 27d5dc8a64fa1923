# The POSIX backend of the platform layer (paths relative to this folder).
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
  timer.cpp
  wait_word.cpp)
set(TALVANE_PLATFORM_LIBRARIES Threads::Threads)
# The library's load glue, which calls into the runtime: part of the
# runtime, not of the platform objects that host programs link too.
set(TALVANE_PLATFORM_LOAD_GLUE module_glue.cpp)

# The services of platform/host_services.h, for host programs only.
set(TALVANE_HOST_PLATFORM_SOURCES
  host/console.cpp
  host/environment.cpp
  host/files.cpp
  host/library.cpp
  host/linux.cpp
  host/privileges.cpp
  host/process.cpp
  host/same_file.cpp
  host/sockets.cpp
  host/stop_signal.cpp
  host/thread_priority.cpp)
set(TALVANE_HOST_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS})
