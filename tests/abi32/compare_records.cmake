# Generates every record of cases.txt with the x86-64 build's record_dump and
# library and with this (32-bit) build's, and requires the two records to be
# byte-identical. Run with cmake -P and:
#   REFERENCE_DUMP, REFERENCE_LIBRARY  the x86-64 record_dump and libMerovane
#   DUMP, LIBRARY                      this build's
#   EMULATOR                           runs this build's programs (may be empty)
#   CASES, CASE_DIR, OUT_DIR           the table, its settings files, where records go
cmake_minimum_required(VERSION 3.25)
foreach(program IN ITEMS REFERENCE_DUMP REFERENCE_LIBRARY)
  if(NOT EXISTS "${${program}}")
    message(FATAL_ERROR "The x86-64 reference ${${program}} does not exist: build the x86-64 "
                        "configuration first and pass its bin folder as MEROVANE_REFERENCE_DIR.")
  endif()
endforeach()
file(MAKE_DIRECTORY "${OUT_DIR}")
file(STRINGS "${CASES}" lines REGEX "^[^#]")
if(NOT lines)
  message(FATAL_ERROR "${CASES} lists no record")
endif()

set(passed 0)
set(failed 0)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(GET fields 0 settings)
  list(GET fields 1 pattern)
  if(settings STREQUAL "-")
    set(settings_path "-")
    set(name "defaults-${pattern}")
  else()
    set(settings_path "${CASE_DIR}/${settings}")
    string(REGEX REPLACE "\\.ini$" "-${pattern}" name "${settings}")
  endif()
  execute_process(COMMAND "${REFERENCE_DUMP}" "${REFERENCE_LIBRARY}" "${settings_path}" ${pattern}
                          "${OUT_DIR}/${name}.x86-64.rec" RESULT_VARIABLE reference_result)
  execute_process(COMMAND ${EMULATOR} "${DUMP}" "${LIBRARY}" "${settings_path}" ${pattern}
                          "${OUT_DIR}/${name}.x86-32.rec" RESULT_VARIABLE result)
  if(NOT reference_result EQUAL 0 OR NOT result EQUAL 0)
    message(SEND_ERROR "${name}: record_dump failed (x86-64: ${reference_result}, x86-32: ${result})")
    math(EXPR failed "${failed} + 1")
    continue()
  endif()
  execute_process(COMMAND "${REFERENCE_DUMP}" --compare "${OUT_DIR}/${name}.x86-64.rec"
                          "${OUT_DIR}/${name}.x86-32.rec" RESULT_VARIABLE different ERROR_VARIABLE where)
  if(different EQUAL 0)
    math(EXPR passed "${passed} + 1")
    message(STATUS "same: ${name}")
  else()
    math(EXPR failed "${failed} + 1")
    string(STRIP "${where}" where)
    message(SEND_ERROR "${name}: ${where}")
  endif()
endforeach()
message(STATUS "records: ${passed} passed, ${failed} failed")
