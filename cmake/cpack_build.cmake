# cpack's first step: builds the targets the package holds (talvane_packaged)
# in BINARY_DIR, on $TALVANE_JOBS cores or all of them.
#   cmake -DBINARY_DIR=DIR -P cpack_build.cmake
if(NOT BINARY_DIR)
  message(FATAL_ERROR "cpack_build.cmake needs -DBINARY_DIR=DIR")
endif()
if(DEFINED ENV{TALVANE_JOBS} AND NOT "$ENV{TALVANE_JOBS}" STREQUAL "")
  set(jobs $ENV{TALVANE_JOBS})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target talvane_packaged -j ${jobs}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the packaged targets failed")
endif()
