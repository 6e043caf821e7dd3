# `cmake --install` into a fresh prefix puts the Python package in Debian's
# layout (lib/python3/dist-packages/merovane for the prefix /usr, else
# lib/python3.X/dist-packages/merovane) and the Blender add-on's zip under
# share/merovane/blender/; the installed package, imported alone, loads the
# installed library and generates. Run with cmake -P and:
#   BUILD_DIR   the configured and built project
#   PREFIX      scratch folder for the install (emptied first)
#   PYTHON      Debian's /usr/bin/python3
#   SITE_DIR    the folder the configured prefix installs the package into,
#               which that Python, and BLENDER's (when given), must look in
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}/usr
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

file(GLOB_RECURSE packages ${PREFIX}/__init__.py)
if(NOT packages MATCHES "^${PREFIX}/usr/lib/python3[.0-9]*/dist-packages/merovane/__init__.py$")
  message(FATAL_ERROR "one package under lib/python3*/dist-packages/merovane/ should be installed; found: ${packages}")
endif()
get_filename_component(package_dir ${packages} DIRECTORY)
get_filename_component(site_dir ${package_dir} DIRECTORY)
file(GLOB package_files RELATIVE ${package_dir} ${package_dir}/*)
if(package_files MATCHES "libMerovane")
  message(FATAL_ERROR "the installed package should find the installed library, not carry one: ${package_files}")
endif()
if(NOT EXISTS ${PREFIX}/usr/share/merovane/blender/merovane_blender.zip)
  message(FATAL_ERROR "the Blender add-on is not installed as share/merovane/blender/merovane_blender.zip")
endif()

# Isolated (-I): neither the build's package nor PYTHONPATH is seen.
execute_process(COMMAND ${PYTHON} -I -c
                "import sys; sys.path.insert(0, sys.argv[1]); import merovane; print(merovane.generate({'Type': 1}).points.shape); print(merovane._merovane.library_path()); print(merovane.__file__)"
                ${site_dir}
                WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT output MATCHES "^\\(33, 33, 3\\)\n${PREFIX}/usr/lib/([^\n]+/)?libMerovane.so\n${package_dir}/")
  message(FATAL_ERROR "the installed package does not generate through the installed library (${result}):\n${output}${error}")
endif()
file(REMOVE_RECURSE ${PREFIX})

# Where the configured prefix puts it, Debian's Python and Blender's look.
function(require_on_path what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0 OR NOT output MATCHES "SITE True")
    message(FATAL_ERROR "${what} does not look for packages in ${SITE_DIR}, where the package is installed (${result}):\n${output}${error}")
  endif()
endfunction()
set(site_check "import sys\nprint('SITE', sys.argv[-1] in sys.path, flush=True)")
require_on_path(${PYTHON} ${PYTHON} -c "${site_check}" -- ${SITE_DIR})
if(BLENDER)
  require_on_path(${BLENDER} ${BLENDER} -b --factory-startup --python-exit-code 1 --python-expr "${site_check}" -- ${SITE_DIR})
endif()
message(STATUS "installed: ${package_dir}; Python and Blender look in ${SITE_DIR}")
