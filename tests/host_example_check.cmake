# Runs the C host of docs/hosts.md (examples/host.c, built as HOST) against
# the library, and checks that the page shows that file as it is. Run with
# cmake -P and:
#   HOST, LIBRARY   the built example and libMerovane
#   EMULATOR        runs the build's programs (may be empty)
#   SOURCE_DIR      the project's top folder
#   WORK_DIR        scratch folder (emptied first)
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/examples/host.c source)
file(READ ${SOURCE_DIR}/docs/hosts.md page)
string(FIND "${page}" "```c\n${source}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "docs/hosts.md does not show examples/host.c as it is, in one ```c block")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# A name outside ASCII, so that only a right UTF-16 path reaches the file.
set(trefoil "${WORK_DIR}/trèfle ☘.ini")
file(COPY_FILE ${SOURCE_DIR}/examples/trefoil.ini "${trefoil}")

set(defaults "library \"Merovane\",9
grid 33 rows x 33 columns, Filled 1
x -0.679688 to 0.992188
y -0.849772 to 0.849772
z -0.234375 to 0.234375
")
set(failures "")
# expect(WHAT STATUS OUTPUT ERROR_REGEX [SETTINGS]): the host run with SETTINGS
# (none when left out) exits with STATUS, prints OUTPUT and, on standard
# error, text matching ERROR_REGEX.
function(expect what status output error_regex)
  execute_process(COMMAND ${EMULATOR} ${HOST} ${LIBRARY} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result STREQUAL status OR NOT out STREQUAL output OR NOT err MATCHES "${error_regex}")
    set(failures "${failures}\n${what}: status ${result}, output:\n${out}standard error:\n${err}" PARENT_SCOPE)
  endif()
endfunction()

expect("no settings file" 0 "${defaults}" "^$")
expect("a path that names nothing" 0 "${defaults}" "^$" "${WORK_DIR}/nosuch.ini")
expect("a folder" 0 "${defaults}" "^$" "${WORK_DIR}")
expect("the trefoil under a name outside ASCII" 0 "library \"Merovane\",9
grid 33 rows x 33 columns, Filled 1
x -0.93727 to 0.93727
y -0.992188 to 0.839674
z -0.25 to 0.25
" "^$" "${trefoil}")
expect("a settings file that cannot be read" 1 "" "^host: .*/dev/null.*\n$" /dev/null)
if(failures)
  message(FATAL_ERROR "the C host of docs/hosts.md:${failures}")
endif()
