# Checks the shared library's dynamic symbol table: the four exports, under
# their plain C names (no argument-size suffix such as @8, no symbol
# version), global functions of default visibility, and no other symbol
# defined by the library. Run with cmake -P and:
#   LIBRARY   the shared library
#   READELF   readelf
#   CLASS     ELF32 or ELF64, the class the build must produce
cmake_minimum_required(VERSION 3.25)
set(expected PluginErrKZ3 PluginExecKZ3 PluginNameKZ3 PluginRgstKZ3)

execute_process(COMMAND "${READELF}" --file-header "${LIBRARY}" OUTPUT_VARIABLE header RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf cannot read ${LIBRARY}")
endif()
if(NOT header MATCHES "Class:[ \t]+${CLASS}\n")
  message(FATAL_ERROR "${LIBRARY} is not ${CLASS}:\n${header}")
endif()

execute_process(COMMAND "${READELF}" --dyn-syms --wide "${LIBRARY}" OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf cannot read the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(defined "")
set(problems "")
foreach(line IN LISTS lines)
  # Num: Value Size Type Bind Vis Ndx Name
  if(NOT line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +([A-Z_]+) +([A-Z_]+) +([A-Z_]+) +([A-Z0-9_]+) *(.*)$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  set(bind ${CMAKE_MATCH_2})
  set(visibility ${CMAKE_MATCH_3})
  set(section ${CMAKE_MATCH_4})
  set(name "${CMAKE_MATCH_5}")
  if(section STREQUAL "UND" OR name STREQUAL "")
    continue()  # imports, and the table's null entry
  endif()
  list(APPEND defined "${name}")
  if(NOT name IN_LIST expected)
    list(APPEND problems "exports ${name}, which is none of the plug-in's entry points")
  elseif(NOT type STREQUAL "FUNC" OR NOT bind STREQUAL "GLOBAL" OR NOT visibility STREQUAL "DEFAULT")
    list(APPEND problems "${name} is ${type} ${bind} ${visibility}, not a global function of default visibility")
  endif()
endforeach()
foreach(name IN LISTS expected)
  if(NOT name IN_LIST defined)
    list(APPEND problems "does not export ${name} under that exact name")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "${LIBRARY}:\n  ${report}\nDefined dynamic symbols: ${defined}")
endif()
list(LENGTH defined count)
message(STATUS "${LIBRARY} (${CLASS}) defines exactly ${count} dynamic symbols: ${defined}")
