# The Python module (python/talvane) in the install and the Debian package:
# the package folder and a dist-info folder whose entry point makes pytest
# load the module's plugin (the plc fixture), as a pip install would.
#
# lib/python3/dist-packages is on the path of Debian's python3 for the
# prefix /usr (the package's). For another prefix, PYTHONPATH names it:
#   PYTHONPATH=PREFIX/lib/python3/dist-packages python3 -m pytest
set(TALVANE_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
    "Where cmake --install puts the Python module, relative to the prefix")

# The project's version, as pip's install of python/ takes it (setup.py).
set(TALVANE_PYTHON_VERSION ${PROJECT_VERSION})

install(DIRECTORY python/talvane DESTINATION ${TALVANE_INSTALL_PYTHONDIR}
        FILES_MATCHING PATTERN "*.py" PATTERN __pycache__ EXCLUDE)
set(talvane_dist_info ${PROJECT_BINARY_DIR}/python/talvane-${TALVANE_PYTHON_VERSION}.dist-info)
configure_file(cmake/python/METADATA.in ${talvane_dist_info}/METADATA @ONLY)
configure_file(cmake/python/entry_points.txt ${talvane_dist_info}/entry_points.txt COPYONLY)
file(WRITE ${talvane_dist_info}/top_level.txt "talvane\n")
file(WRITE ${talvane_dist_info}/INSTALLER "cmake\n")
install(DIRECTORY ${talvane_dist_info} DESTINATION ${TALVANE_INSTALL_PYTHONDIR})
