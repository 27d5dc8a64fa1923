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

#   talvane_add_application(<target> <output name> [VARIABLES <names file>]
#                           <application sources...>)
#
# links the runtime with one compiled application into the shared library
# lib<output name>.so, and leaves <target>_app, the application's objects,
# for tests that drive the runtime in-process. The names file (the
# application's variable table as CSV: index,path,iec_type,type_code,size) is
# copied beside the library as <output name>.variables.csv, since the
# library exports no description of its table.
#
# The application's objects go into a shared library, so they are compiled
# as position-independent code, with hidden visibility (only what carries
# TALVANE_EXPORT leaves the library) and C++17; the caller sets none of it.
function(talvane_add_application target output_name)
  cmake_parse_arguments(PARSE_ARGV 2 APP "" "VARIABLES" "")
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
  add_library(${target}_app OBJECT ${APP_UNPARSED_ARGUMENTS})
  target_link_libraries(${target}_app PUBLIC ${TALVANE_APPLICATION_LINK})
  target_compile_features(${target}_app PUBLIC cxx_std_17)
  set_target_properties(${target}_app PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(COMMAND talvane_warnings)
    talvane_warnings(${target}_app)
  endif()
  add_library(${target} SHARED)
  target_link_libraries(${target} PRIVATE ${TALVANE_APPLICATION_LINK} ${target}_app)
  if(TALVANE_LINKER_HAS_NO_UNDEFINED)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  if(APP_VARIABLES)
    get_filename_component(names_source ${APP_VARIABLES} ABSOLUTE)
    get_target_property(library_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT library_dir)
      set(library_dir ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set(names_file ${library_dir}/${output_name}.variables.csv)
    add_custom_command(OUTPUT ${names_file}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${names_source} ${names_file}
      DEPENDS ${names_source}
      COMMENT "Names file ${output_name}.variables.csv")
    add_custom_target(${target}_variables ALL DEPENDS ${names_file})
    add_dependencies(${target} ${target}_variables)
    set_target_properties(${target} PROPERTIES
      TALVANE_VARIABLES_SOURCE ${names_source} TALVANE_VARIABLES_FILE ${names_file})
  endif()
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
  install(TARGETS ${target} LIBRARY DESTINATION ${destination})
  get_target_property(names_file ${target} TALVANE_VARIABLES_FILE)
  if(names_file)
    install(FILES ${names_file} DESTINATION ${destination})
  endif()
endfunction()
