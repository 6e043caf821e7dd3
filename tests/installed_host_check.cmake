# `cmake --install` into a fresh prefix puts one program in bin/ and its heavy
# module under the library folder; the installed program, run from there
# with neither beside it, finds the installed library and module and writes
# what the build's program writes (a .3mf and a .glb through the library, a
# .png through the module). A module folder another user may write to is not
# loaded from. Run with cmake -P and:
#   BUILD_DIR   the configured and built project
#   PREFIX      scratch folder for the install (emptied first)
#   CMP         cmp, to compare files
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}/usr)

file(GLOB programs ${PREFIX}/usr/bin/*)
if(NOT programs STREQUAL "${PREFIX}/usr/bin/merovane")
  message(FATAL_ERROR "bin/ should hold the program merovane alone; it holds: ${programs}")
endif()
file(GLOB_RECURSE modules LIST_DIRECTORIES false ${PREFIX}/*merovane-heavy*)
list(LENGTH modules module_count)
if(NOT module_count EQUAL 1 OR NOT modules MATCHES "^${PREFIX}/usr/lib/(.+/)?merovane/merovane-heavy.so$")
  message(FATAL_ERROR "one module under lib/…/merovane/ should be installed; found: ${modules}")
endif()
get_filename_component(module_folder ${modules} DIRECTORY)

set(program ${PREFIX}/usr/bin/merovane)
file(MAKE_DIRECTORY ${PREFIX}/installed ${PREFIX}/built)
foreach(where installed built)
  set(host ${program})
  if(where STREQUAL "built")
    set(host ${BUILD_DIR}/bin/merovane)
  endif()
  run("${where}: generate" ${host} generate -q -o ring.3mf -o ring.glb WORKING_DIRECTORY ${PREFIX}/${where})
  run("${where}: preview" ${host} preview -q -o ring.png WORKING_DIRECTORY ${PREFIX}/${where})
endforeach()
# A .3mf is a zip archive, with the time it was made: its record, read back,
# shows the same settings and library.
foreach(file ring.glb ring.png)
  run("${file} as the build's program writes it" ${CMP} ${PREFIX}/installed/${file} ${PREFIX}/built/${file})
endforeach()
run("explain the installed .3mf" ${program} explain ${PREFIX}/installed/ring.3mf)
if(NOT last_output MATCHES "program +merovane ")
  message(FATAL_ERROR "the installed program's .3mf does not say what made it:\n${last_output}")
endif()
run("info" ${program} info)
if(NOT last_output MATCHES "library file +${PREFIX}/usr/lib/([^\n]+/)?libMerovane.so\n")
  message(FATAL_ERROR "the installed program does not load the installed library:\n${last_output}")
endif()

# Another user's write access to the module's folder: the module is not
# loaded from it, and the message names the place beside the program.
file(CHMOD ${module_folder} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND ${program} preview -o refused.png WORKING_DIRECTORY ${PREFIX}/installed
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(result EQUAL 0 OR NOT error MATCHES "^merovane: cannot load module ${PREFIX}/usr/bin/merovane-heavy.so: "
   OR EXISTS ${PREFIX}/installed/refused.png)
  message(FATAL_ERROR "a module in a folder others may write to was used (${result}):\n${error}")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed: ${program} and ${modules}")
