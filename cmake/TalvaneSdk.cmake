# What `talvane build` links an application with, outside CMake: the
# runtime and the platform layer as one static archive, and a settings file
# that says how to compile and link against it for one target.
#
#   in the build tree   <build>/sdk/<target>/libtalvane_runtime.a and build.conf
#   installed           lib/talvane/<target>/libtalvane_runtime.a and build.conf
#
# <target> is `native` for a build for the machine itself and `win32` for the
# 32-bit Windows cross build. build.conf holds one setting a line, a keyword
# and one argument (never split further, so a path may hold spaces):
#   compiler NAME   the C++ compiler (a name on PATH, or a path)
#   compile ARG     an argument of every compilation
#   include DIR     an include directory of the generated code
#   archive FILE    the runtime archive, linked whole into the library
#   link ARG        an argument of the link, after the objects and the archive
#   blocks FILE     the declarations of the library's blocks, for the ST compiler
# A relative DIR or FILE is taken from the folder of build.conf, so the
# installed package can move. The host's build command reads it
# (host/build_settings.cpp).
include_guard(GLOBAL)

if(WIN32)
  set(TALVANE_SDK_TARGET win32)
else()
  set(TALVANE_SDK_TARGET native)
endif()
set(TALVANE_SDK_DIR ${PROJECT_BINARY_DIR}/sdk/${TALVANE_SDK_TARGET})

add_library(talvane_runtime_archive STATIC $<TARGET_OBJECTS:talvane_runtime> $<TARGET_OBJECTS:talvane_platform>)
set_target_properties(talvane_runtime_archive PROPERTIES OUTPUT_NAME talvane_runtime
  ARCHIVE_OUTPUT_DIRECTORY ${TALVANE_SDK_DIR} LINKER_LANGUAGE CXX)

# The compiler: the one of this build in the tree; the system's by its
# usual name for an installed package, whose users have their own.
if(WIN32)
  set(sdk_installed_compiler ${TALVANE_MINGW_PREFIX}-g++-posix)
else()
  set(sdk_installed_compiler g++)
endif()
# The same settings as the application objects that talvane_add_application
# builds: C++17, position-independent, hidden visibility, the Python bridge's
# slot count that the runtime was built with.
set(sdk_compile -std=c++17 -O2 -fvisibility=hidden -fvisibility-inlines-hidden
    -DTALVANE_PYTHON_EVAL_SLOTS=${TALVANE_PYTHON_EVAL_SLOTS})
set(sdk_link)
if(NOT WIN32)
  list(APPEND sdk_compile -fPIC)
endif()
if(TALVANE_SANITIZE)
  # An instrumented runtime needs instrumented callers and the sanitizer's runtime.
  list(APPEND sdk_compile -fsanitize=${TALVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  list(APPEND sdk_link -fsanitize=${TALVANE_SANITIZE})
endif()
if(WIN32)
  # No compiler runtime DLL beside the application's DLL.
  list(APPEND sdk_link -static -lwinmm)
else()
  if(NOT (TALVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    list(APPEND sdk_link -Wl,--no-undefined)
  endif()
  list(APPEND sdk_link -pthread)
endif()

# talvane_sdk_settings(<file> <compiler> <archive> <blocks> <include dirs...>)
function(talvane_sdk_settings file compiler archive blocks)
  set(text "# How `talvane build` compiles and links an application for ${TALVANE_SDK_TARGET} (generated).\n")
  string(APPEND text "compiler ${compiler}\n")
  foreach(arg IN LISTS sdk_compile)
    string(APPEND text "compile ${arg}\n")
  endforeach()
  foreach(dir IN LISTS ARGN)
    string(APPEND text "include ${dir}\n")
  endforeach()
  string(APPEND text "archive ${archive}\n")
  foreach(arg IN LISTS sdk_link)
    string(APPEND text "link ${arg}\n")
  endforeach()
  string(APPEND text "blocks ${blocks}\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

set(TALVANE_SDK_ARCHIVE ${CMAKE_STATIC_LIBRARY_PREFIX}talvane_runtime${CMAKE_STATIC_LIBRARY_SUFFIX})
talvane_sdk_settings(${TALVANE_SDK_DIR}/build.conf ${CMAKE_CXX_COMPILER} ${TALVANE_SDK_ARCHIVE} ${PROJECT_SOURCE_DIR}/application/blocks/blocks.st
  ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR} ${TALVANE_PLATFORM_DIR})
# The installed settings, for lib/talvane/<target>/ (see TalvaneInstall.cmake).
talvane_sdk_settings(${PROJECT_BINARY_DIR}/sdk/installed/${TALVANE_SDK_TARGET}/build.conf ${sdk_installed_compiler}
  ${TALVANE_SDK_ARCHIVE} ../../cmake/Talvane/blocks.st ../../../include ../../../include/talvane-sdk)
