# The man page renders without a warning, through groff and through man, and
# `cmake --install` puts it under share/man/man1.
#   cmake -DPAGE=docs/merovane.1 -DBUILD_DIR=build -DPREFIX=folder -P man_page_check.cmake
execute_process(COMMAND groff -man -ww -z ${PAGE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE}: status ${status}\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 man -l --warnings ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "merovane - generate the knotted tube")
  message(FATAL_ERROR "man -l --warnings ${PAGE}: status ${status}\n${err}\n${out}")
endif()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX}: status ${status}\n${out}${err}")
endif()
file(READ ${PAGE} written)
if(NOT EXISTS ${PREFIX}/share/man/man1/merovane.1)
  message(FATAL_ERROR "cmake --install put no share/man/man1/merovane.1 under ${PREFIX}")
endif()
file(READ ${PREFIX}/share/man/man1/merovane.1 installed)
if(NOT installed STREQUAL written)
  message(FATAL_ERROR "the installed man page differs from ${PAGE}")
endif()
file(REMOVE_RECURSE ${PREFIX})
