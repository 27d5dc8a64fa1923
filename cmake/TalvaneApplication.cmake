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

# The generator of an application's tables from its declaration, and the
# declarations of the library's blocks, beside this file unless the build
# that includes it says otherwise.
if(NOT TALVANE_GENERATOR)
  set(TALVANE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/talvane_generate.py)
endif()
if(NOT TALVANE_LIBRARY_BLOCKS)
  set(TALVANE_LIBRARY_BLOCKS ${CMAKE_CURRENT_LIST_DIR}/blocks.st)
endif()
# The type table (TALVANE_TYPE_MAP) that the generator reads its types from.
if(NOT TALVANE_TYPES_HEADER)
  message(FATAL_ERROR "TalvaneApplication.cmake: TALVANE_TYPES_HEADER (talvane/types.h) is not set")
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(TALVANE_PYTHON3 ${Python3_EXECUTABLE} CACHE INTERNAL "The Python that runs the table generator")

#   talvane_add_application(<target> <output name> DECLARATION <file>
#                           [HEADER <include name>] <body sources...>)
#
# links the runtime with one compiled application into the shared library
# lib<output name>.so (<output name>.dll on Windows), and leaves <target>_app, the application's objects,
# for tests that drive the runtime in-process.
#
# The application's variables are declared once, in the declaration file
# (function blocks, the program, the configuration). At build time the
# generator makes from it the header <include name> (default
# <output name>.h: the instance records and entry points, on the include
# path of the application's sources), the init functions, the configuration
# and resource entry points, the variable table with the trace buffer sized
# to it, and the names file <output name>.variables.csv beside the library
# (index,path,iec_type,type_code,size,retain,location per table entry: the library
# exports no description of its table). The sources hold the body functions only.
#
# The application's objects go into a shared library, so they are compiled
# as position-independent code, with hidden visibility (only what carries
# TALVANE_EXPORT leaves the library) and C++17; the caller sets none of it.
function(talvane_add_application target output_name)
  cmake_parse_arguments(PARSE_ARGV 2 APP "" "DECLARATION;HEADER" "")
  if(NOT TALVANE_APPLICATION_LINK)
    message(FATAL_ERROR "talvane_add_application: TALVANE_APPLICATION_LINK is not set")
  endif()
  if(NOT APP_DECLARATION)
    message(FATAL_ERROR "talvane_add_application(${target}): DECLARATION <file> is required")
  endif()
  if(NOT APP_HEADER)
    set(APP_HEADER ${output_name}.h)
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
  else()
    get_target_property(library_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  endif()
  if(NOT library_dir)
    set(library_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  get_filename_component(declaration ${APP_DECLARATION} ABSOLUTE)
  set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  set(header ${generated_dir}/${APP_HEADER})
  set(source ${generated_dir}/${target}_tables.cpp)
  set(names_file ${library_dir}/${output_name}.variables.csv)
  get_filename_component(header_dir ${header} DIRECTORY)
  add_custom_command(OUTPUT ${header} ${source} ${names_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${header_dir} ${library_dir}
    COMMAND ${TALVANE_PYTHON3} ${TALVANE_GENERATOR} ${declaration} --types ${TALVANE_TYPES_HEADER}
            --library ${TALVANE_LIBRARY_BLOCKS}
            --header ${header} --include ${APP_HEADER} --source ${source} --names ${names_file}
    DEPENDS ${declaration} ${TALVANE_LIBRARY_BLOCKS} ${TALVANE_GENERATOR} ${TALVANE_TYPES_HEADER}
    COMMENT "Tables and names file of ${output_name} from ${APP_DECLARATION}"
    VERBATIM)
  # One target owns the generation; the objects wait for it.
  add_custom_target(${target}_tables DEPENDS ${header} ${source} ${names_file})

  add_library(${target}_app OBJECT ${APP_UNPARSED_ARGUMENTS} ${source})
  add_dependencies(${target}_app ${target}_tables)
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
  if(no_undefined)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    TALVANE_DECLARATION ${declaration} TALVANE_HEADER ${header} TALVANE_GENERATED_DIR ${generated_dir}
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
