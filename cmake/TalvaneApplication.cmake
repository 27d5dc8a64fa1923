# Building an application library: the runtime linked with one compiled
# application. Used by Talvane's own build (the bell, the test applications)
# and, installed, by projects that find the package (TalvaneConfig.cmake), so
# that an application builds the same way in the tree and outside it.
#
# TALVANE_APPLICATION_LINK names what an application links: the runtime's
# objects and the platform layer with their include paths and settings
# (in the tree: talvane_runtime talvane_platform talvane_settings; from the
# package: Talvane::runtime Talvane::platform Talvane::settings).

include_guard(GLOBAL)
include(CheckLinkerFlag)

# The declarations of the library's blocks (records and bodies in the
# runtime), beside this file unless the build that includes it says otherwise.
if(NOT TALVANE_LIBRARY_BLOCKS)
  set(TALVANE_LIBRARY_BLOCKS ${CMAKE_CURRENT_LIST_DIR}/blocks.st)
endif()

#   talvane_compile_st(<name> <generated dir> SOURCES <file.st>... [LIBRARIES <blocks.st>...]
#                      [HEADER <include name>] [NAMES_COPY <file>] [COMMENT <text>])
#
# runs the ST compiler (TALVANE_COMPILER) on the sources into <generated dir>:
# <name>.h (or the HEADER), <name>_tables.cpp, <name>_bodies.cpp and
# <name>.variables.csv, copied to NAMES_COPY when given. The runtime's
# standard blocks are always known; LIBRARIES adds declarations of other
# blocks whose records and bodies exist already. Sets, in the caller's
# scope, <name>_GENERATED (the two C++ files) and <name>_STAMP: the compiler
# rewrites only the files whose content changed, so that an unchanged file
# keeps its time and its object is not rebuilt; the stamp is what tells the
# build that the compiler ran, the files are byproducts. Relative paths are
# taken from the calling folder.
function(talvane_compile_st name generated_dir)
  cmake_parse_arguments(PARSE_ARGV 2 ST "" "HEADER;NAMES_COPY;COMMENT" "SOURCES;LIBRARIES")
  if(NOT TALVANE_COMPILER)
    message(FATAL_ERROR "talvane_compile_st(${name}): no ST compiler: set TALVANE_COMPILER to the path of "
                        "talvane-stc (a program for the build machine, also in a cross build)")
  endif()
  if(NOT ST_HEADER)
    set(ST_HEADER ${name}.h)
  endif()
  if(NOT ST_COMMENT)
    set(ST_COMMENT "Compiling ${name} from Structured Text")
  endif()
  set(sources)
  foreach(source IN LISTS ST_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set(libraries ${TALVANE_LIBRARY_BLOCKS})
  foreach(library IN LISTS ST_LIBRARIES)
    get_filename_component(library ${library} ABSOLUTE)
    list(APPEND libraries ${library})
  endforeach()
  set(library_options)
  foreach(library IN LISTS libraries)
    list(APPEND library_options --library ${library})
  endforeach()
  # Without --split the compiler writes these two, whatever the program holds.
  set(generated ${generated_dir}/${name}_tables.cpp ${generated_dir}/${name}_bodies.cpp)
  set(stamp ${generated_dir}/${name}.stamp)
  set(byproducts ${generated_dir}/${ST_HEADER} ${generated} ${generated_dir}/${name}.variables.csv)
  set(copy)
  if(ST_NAMES_COPY)
    get_filename_component(copy_dir ${ST_NAMES_COPY} DIRECTORY)
    list(APPEND byproducts ${ST_NAMES_COPY})
    set(copy COMMAND ${CMAKE_COMMAND} -E make_directory ${copy_dir}
             COMMAND ${CMAKE_COMMAND} -E copy_if_different ${generated_dir}/${name}.variables.csv ${ST_NAMES_COPY})
  endif()
  add_custom_command(OUTPUT ${stamp}
    BYPRODUCTS ${byproducts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated_dir}
    COMMAND ${TALVANE_COMPILER} ${library_options} --name ${name} --header ${ST_HEADER}
            --out-dir ${generated_dir} ${sources}
    ${copy}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${libraries} ${TALVANE_COMPILER}
    COMMENT "${ST_COMMENT}"
    VERBATIM)
  set(${name}_GENERATED ${generated} PARENT_SCOPE)
  set(${name}_STAMP ${stamp} PARENT_SCOPE)
endfunction()

#   talvane_add_application(<name> SOURCES <file.st>... [NATIVE <file.cpp>...]
#                           [OUTPUT_NAME <output name>] [HEADER <include name>]
#                           [LIBRARIES <blocks.st>...])
#
# compiles the Structured Text sources with the ST compiler (talvane-stc:
# TALVANE_COMPILER, the compiler's target in Talvane's own native build, a
# native program in a cross build) and links what it generates with the
# runtime into the shared library lib<output name>.so (<output name>.dll on
# Windows; the output name defaults to <name>), beside it its names file
# <output name>.variables.csv. <name>_app, the application's objects, is
# left for tests that drive the runtime in-process.
#
# A POU declared with no statement at all (not even `;`) is a native block:
# its body function <POU>_body__ is C++ of yours, in the NATIVE sources,
# which include the generated header <include name> (default
# <output name>.h) and find it on their include path. Every other POU's body
# is generated. LIBRARIES adds declarations of blocks whose records and
# bodies exist already (the runtime's standard blocks are always known).
#
# The application's objects go into a shared library, so they are compiled
# as position-independent code, with hidden visibility (only what carries
# TALVANE_EXPORT leaves the library) and C++17; the caller sets none of it.
function(talvane_add_application target)
  if(NOT (ARGC GREATER 1 AND ARGV1 STREQUAL "SOURCES"))
    message(FATAL_ERROR "talvane_add_application(${target} SOURCES <file.st>... [NATIVE <file.cpp>...]): "
                        "the sources come after SOURCES (the older DECLARATION form is gone: the ST compiler "
                        "reads declarations and bodies alike)")
  endif()
  _talvane_add_st_application(${ARGV})
endfunction()

# The library target <target> of output name <output name> from the
# application's objects <target>_app, with the settings every application
# library shares; sets library_dir in the caller to where the library goes.
macro(_talvane_application_library target output_name)
  if(NOT TALVANE_APPLICATION_LINK)
    message(FATAL_ERROR "talvane_add_application: TALVANE_APPLICATION_LINK is not set")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT CXX IN_LIST languages)
    message(FATAL_ERROR "talvane_add_application: the project must enable CXX (project(... LANGUAGES C CXX))")
  endif()
  # -Wl,--no-undefined (every symbol of a library resolved at link time) is
  # an option of GNU's linker and the linkers that mimic it; others reject it.
  check_linker_flag(CXX "-Wl,--no-undefined" TALVANE_LINKER_HAS_NO_UNDEFINED)
  set(no_undefined ${TALVANE_LINKER_HAS_NO_UNDEFINED})
  # clang links the sanitizers' runtime into the program, not into a shared
  # library, whose sanitizer calls then resolve only at load time.
  if(TALVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(no_undefined OFF)
  endif()
  add_library(${target} SHARED)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  if(WIN32)
    # <output name>.dll, as Windows names libraries; a DLL is a run-time
    # artifact, so its folder is the run-time output folder.
    set_target_properties(${target} PROPERTIES PREFIX "")
    get_target_property(library_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT library_dir)
      set(library_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    endif()
    # No compiler runtime DLL beside the application's DLL: the GCC, C++
    # and thread runtimes are linked in (also in projects outside Talvane's
    # tree, which do not set -static themselves).
    target_link_options(${target} PRIVATE -static)
  else()
    get_target_property(library_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  endif()
  if(NOT library_dir)
    set(library_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endmacro()

# The application's objects <target>_app from `sources`, compiled as every
# application's are: position-independent, hidden visibility, C++17.
function(_talvane_application_objects target generated_dir)
  add_library(${target}_app OBJECT ${ARGN})
  target_include_directories(${target}_app PUBLIC $<BUILD_INTERFACE:${generated_dir}>)
  target_link_libraries(${target}_app PUBLIC ${TALVANE_APPLICATION_LINK})
  target_compile_features(${target}_app PUBLIC cxx_std_17)
  set_target_properties(${target}_app PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(COMMAND talvane_warnings)
    talvane_warnings(${target}_app)
  endif()
  target_link_libraries(${target} PRIVATE ${TALVANE_APPLICATION_LINK} ${target}_app)
endfunction()

function(_talvane_add_st_application target)
  cmake_parse_arguments(PARSE_ARGV 1 APP "" "OUTPUT_NAME;HEADER" "SOURCES;NATIVE;LIBRARIES")
  if(APP_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "talvane_add_application(${target}): unexpected ${APP_UNPARSED_ARGUMENTS} "
                        "(the keywords are SOURCES, NATIVE, OUTPUT_NAME, HEADER, LIBRARIES)")
  endif()
  if(NOT APP_SOURCES)
    message(FATAL_ERROR "talvane_add_application(${target}): SOURCES <file.st>... is required")
  endif()
  if(NOT TALVANE_COMPILER)
    message(FATAL_ERROR "talvane_add_application(${target}): no ST compiler: set TALVANE_COMPILER to the path of "
                        "talvane-stc (a program for the build machine, also in a cross build)")
  endif()
  set(output_name ${target})
  if(APP_OUTPUT_NAME)
    set(output_name ${APP_OUTPUT_NAME})
  endif()
  if(NOT APP_HEADER)
    set(APP_HEADER ${output_name}.h)
  endif()
  _talvane_application_library(${target} ${output_name})

  set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  set(header ${generated_dir}/${APP_HEADER})
  set(names_file ${library_dir}/${output_name}.variables.csv)
  set(sources)
  foreach(source IN LISTS APP_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  talvane_compile_st(${output_name} ${generated_dir} SOURCES ${sources} LIBRARIES ${APP_LIBRARIES}
                     HEADER ${APP_HEADER} NAMES_COPY ${names_file} COMMENT "Compiling ${output_name} from Structured Text")
  set(generated ${${output_name}_GENERATED})
  add_custom_target(${target}_tables DEPENDS ${${output_name}_STAMP})

  _talvane_application_objects(${target} ${generated_dir} ${APP_NATIVE} ${generated})
  add_dependencies(${target}_app ${target}_tables)
  if(no_undefined)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    TALVANE_SOURCES "${sources}" TALVANE_HEADER ${header} TALVANE_GENERATED_DIR ${generated_dir}
    TALVANE_VARIABLES_FILE ${names_file})
endfunction()

#   talvane_install_application(<target> [<destination>])
#
# installs the library and, when it has one, its names file beside it
# (destination: lib by default).
function(talvane_install_application target)
  set(destination lib)
  if(ARGC GREATER 1)
    set(destination ${ARGV1})
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${destination} RUNTIME DESTINATION ${destination}
                             ARCHIVE DESTINATION ${destination})
  get_target_property(names_file ${target} TALVANE_VARIABLES_FILE)
  if(names_file)
    install(FILES ${names_file} DESTINATION ${destination})
  endif()
endfunction()
