# pip install --target TARGET SOURCE, offline, then import the installed copy
# (from an empty folder, so that the source tree is not what gets imported).
file(REMOVE_RECURSE ${TARGET})
execute_process(COMMAND ${PYTHON} -m pip --version RESULT_VARIABLE no_pip OUTPUT_QUIET ERROR_QUIET)
if(NOT no_pip EQUAL 0)
  message(FATAL_ERROR "pip is missing for ${PYTHON} (Debian package python3-pip)")
endif()
# pip builds in a copy of the source; the copy's build/ and egg-info folders
# stay out of the source tree. The copy keeps the module's place below the
# top CMakeLists.txt, where setup.py reads the project's version.
set(work ${TARGET}-source)
file(REMOVE_RECURSE ${work})
file(COPY ${SOURCE}/ DESTINATION ${work}/python PATTERN __pycache__ EXCLUDE PATTERN "*.egg-info" EXCLUDE)
file(COPY ${SOURCE}/../CMakeLists.txt DESTINATION ${work})
execute_process(COMMAND ${PYTHON} -m pip install --quiet --no-build-isolation --no-index --no-deps
                        --disable-pip-version-check --target ${TARGET} ${work}/python
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pip install of ${SOURCE} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${TARGET} PYTHONNOUSERSITE=1
                        ${PYTHON} -c "import talvane, sys; assert talvane.__file__.startswith(sys.argv[1]), talvane.__file__; assert talvane.__version__ == sys.argv[2], talvane.__version__" ${TARGET} ${VERSION}
                WORKING_DIRECTORY ${TARGET}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the installed module does not import")
endif()
