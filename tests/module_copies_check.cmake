# The program's heavy module carries no copy of what the program shares with
# it: it exports its entry alone, and defines none of the functions and
# variables the program exports for it (the rooms below the heavy ones),
# which it binds to in the program instead. A second copy would keep state
# of its own, such as the paths removed on SIGINT and SIGTERM. Template and
# inline code (weak symbols) may be in both. Run with cmake -P and:
#   PROGRAM   the program (merovane)
#   MODULE    its module (merovane-heavy.so)
#   NM        nm
cmake_minimum_required(VERSION 3.25)

function(defined_symbols file dynamic out)
  set(options --defined-only)
  if(dynamic)
    list(APPEND options --dynamic)
  endif()
  execute_process(COMMAND "${NM}" ${options} "${file}" OUTPUT_VARIABLE table RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm cannot read ${file}")
  endif()
  set(${out} "${table}" PARENT_SCOPE)
endfunction()

defined_symbols("${MODULE}" TRUE module_exports)
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" module_exports "${module_exports}")
if(NOT module_exports MATCHES "^[0-9a-f]+ T MerovaneHeavyParts$")
  message(FATAL_ERROR "${MODULE} should export MerovaneHeavyParts alone; it exports:\n${module_exports}")
endif()

# Every name the module defines, one a line, to be searched whole.
defined_symbols("${MODULE}" FALSE module_table)
string(REGEX REPLACE "(^|\n)[0-9a-f]* *[A-Za-z] " "\\1" module_names "\n${module_table}")

defined_symbols("${PROGRAM}" TRUE program_table)
string(REGEX MATCHALL "[TDBR] [^\n]+" shared "${program_table}")
set(copies "")
set(count 0)
foreach(entry IN LISTS shared)
  string(SUBSTRING "${entry}" 2 -1 name)
  if(name MATCHES "^_" AND NOT name MATCHES "^_Z")
    continue()  # the C runtime's own (_start, _edata, …)
  endif()
  math(EXPR count "${count} + 1")
  string(FIND "${module_names}\n" "\n${name}\n" at)
  if(NOT at EQUAL -1)
    list(APPEND copies "${name}")
  endif()
endforeach()
if(count LESS 50)
  message(FATAL_ERROR "${PROGRAM} exports ${count} functions and variables: the rooms it shares are not exported")
endif()
if(copies)
  list(JOIN copies "\n  " report)
  message(FATAL_ERROR "${MODULE} has its own copy of what ${PROGRAM} exports:\n  ${report}")
endif()
message(STATUS "${MODULE} exports its entry alone and copies none of the ${count} names ${PROGRAM} exports")
