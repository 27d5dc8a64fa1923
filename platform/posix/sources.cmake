# The POSIX backend of the platform layer (paths relative to this folder).
# The root CMakeLists.txt includes the sources.cmake of the backend that
# TALVANE_PLATFORM names.

# What the runtime library contains.
set(TALVANE_PLATFORM_SOURCES
  clock.cpp
  error.cpp
  lock.cpp
  memory.cpp
  semaphore.cpp
  thread.cpp
  timer.cpp)
set(TALVANE_PLATFORM_LIBRARIES Threads::Threads)

# The services of platform/host.h, for host programs only.
set(TALVANE_HOST_PLATFORM_SOURCES
  host/console.cpp
  host/environment.cpp
  host/library.cpp
  host/sleep.cpp
  host/stop_signal.cpp)
set(TALVANE_HOST_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS})
