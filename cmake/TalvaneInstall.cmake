# What `cmake --install` puts under the prefix, and the Debian package of the
# same (`cpack -G DEB` in the build folder):
#
#   bin/talvane                         the host program
#   bin/talvane-stc                     the ST compiler (native builds)
#   lib/libtalvane.so                   the bell application library
#   lib/talvane.variables.csv           its names file
#   lib/talvane/objects/...             the runtime's objects, for applications
#   lib/talvane/<target>/               the runtime archive and build.conf, for talvane build
#                                       (<target>: native, or win32 from the Windows build)
#   include/talvane/                    the public headers (host.h for hosts)
#   include/talvane-sdk/                the headers an application's code uses
#   lib/cmake/Talvane/                  the CMake package, with the declarations of the
#                                       library's blocks and the toolchain file of the
#                                       Windows cross build
#   lib/pkgconfig/talvane.pc            the pkg-config file
#   share/doc/talvane/                  README and the examples
#   lib/python3/dist-packages/talvane/  the Python module, with its pytest plugin
#                                       (TalvanePythonInstall.cmake)
include(CMakePackageConfigHelpers)

set_target_properties(talvane_bell PROPERTIES EXPORT_NAME talvane)
set_target_properties(talvane_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(talvane_runtime PROPERTIES EXPORT_NAME runtime)
set_target_properties(talvane_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(talvane_settings PROPERTIES EXPORT_NAME settings)

install(TARGETS talvane_bell EXPORT TalvaneTargets LIBRARY DESTINATION ${TALVANE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${TALVANE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${TALVANE_INSTALL_LIBDIR})
get_target_property(TALVANE_BELL_NAMES_FILE talvane_bell TALVANE_VARIABLES_FILE)
install(FILES ${TALVANE_BELL_NAMES_FILE} DESTINATION ${TALVANE_INSTALL_LIBDIR})
install(TARGETS talvane_headers talvane_settings EXPORT TalvaneTargets)
install(TARGETS talvane_runtime talvane_platform EXPORT TalvaneTargets
        OBJECTS DESTINATION ${TALVANE_INSTALL_LIBDIR}/talvane/objects)

install(TARGETS talvane_runtime_archive ARCHIVE DESTINATION ${TALVANE_INSTALL_LIBDIR}/talvane/${TALVANE_SDK_TARGET})
install(FILES ${PROJECT_BINARY_DIR}/sdk/installed/${TALVANE_SDK_TARGET}/build.conf
        DESTINATION ${TALVANE_INSTALL_LIBDIR}/talvane/${TALVANE_SDK_TARGET})
if(TARGET talvane_stc)
  install(TARGETS talvane_stc RUNTIME DESTINATION ${TALVANE_INSTALL_BINDIR})
endif()

install(DIRECTORY include/talvane DESTINATION ${TALVANE_INSTALL_INCLUDEDIR})
# The headers of generated-style application code, at the relative paths
# that code includes them by.
install(DIRECTORY application/ DESTINATION ${TALVANE_INSTALL_SDKDIR}/application
        FILES_MATCHING PATTERN "*.h" PATTERN "bell" EXCLUDE)
install(FILES debugger/var_types.h DESTINATION ${TALVANE_INSTALL_SDKDIR}/debugger)
install(FILES runtime/app_interface.h DESTINATION ${TALVANE_INSTALL_SDKDIR}/runtime)
install(FILES platform/export.h DESTINATION ${TALVANE_INSTALL_SDKDIR}/platform)

install(EXPORT TalvaneTargets NAMESPACE Talvane:: DESTINATION ${TALVANE_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/TalvaneConfig.cmake.in ${PROJECT_BINARY_DIR}/TalvaneConfig.cmake
  INSTALL_DESTINATION ${TALVANE_INSTALL_CMAKEDIR}
  PATH_VARS TALVANE_INSTALL_LIBDIR TALVANE_INSTALL_INCLUDEDIR)
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TalvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TalvaneConfig.cmake ${PROJECT_BINARY_DIR}/TalvaneConfigVersion.cmake
              cmake/TalvaneApplication.cmake application/blocks/blocks.st cmake/i686-w64-mingw32.cmake
        DESTINATION ${TALVANE_INSTALL_CMAKEDIR})

configure_file(cmake/talvane.pc.in ${PROJECT_BINARY_DIR}/talvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/talvane.pc DESTINATION ${TALVANE_INSTALL_LIBDIR}/pkgconfig)

install(FILES README.md DESTINATION share/doc/talvane)
install(DIRECTORY examples/ DESTINATION share/doc/talvane/examples)

include(cmake/TalvanePythonInstall.cmake)

# Installing and packaging build only what they install: the library and
# the host program, the ST compiler and the runtime's objects and archive,
# not every test and benchmark first. cmake --install
# never builds; cpack builds the packaged targets itself, on TALVANE_JOBS
# cores (default: all), through cmake/cpack_build.cmake.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(talvane_packaged)
foreach(packaged talvane_bell talvane_host talvane_stc talvane_runtime talvane_platform talvane_runtime_archive)
  if(TARGET ${packaged})
    add_dependencies(talvane_packaged ${packaged})
  endif()
endforeach()
set(CPACK_INSTALL_COMMANDS
    "${CMAKE_COMMAND} -DBINARY_DIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/cpack_build.cmake")

# ---- Debian package ---------------------------------------------------------
set(CPACK_PACKAGE_NAME talvane)
set(CPACK_PACKAGE_VENDOR "Talvane")
set(CPACK_PACKAGE_CONTACT "Talvane maintainers <talvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Soft-PLC runtime library, its host program and the SDK for applications")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The library's and the host's run-time dependencies, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Building an application of your own needs a C++ compiler (talvane build
# and talvane_add_application run it on what the ST compiler generates), and
# CMake for the latter.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "g++, cmake")
include(CPack)
