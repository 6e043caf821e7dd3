# Installs a build into a fresh prefix and uses it as a host author would:
# the CMake project in this folder through find_package(Merovane), and
# consumer_pc.c through pkg-config. Run with cmake -P and:
#   BUILD_DIR     the configured and built project
#   WORK_DIR      scratch folder (emptied first)
#   GENERATOR     CMake generator for the consumer project
#   C_COMPILER    and C_FLAGS (space-separated): how the build compiles C
#   TOOLCHAIN     the build's toolchain file, if any
#   EMULATOR      runs the build's programs, if needed
cmake_minimum_required(VERSION 3.25)
set(source_dir ${CMAKE_CURRENT_LIST_DIR})
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}: ok")
  set(last_output "${output}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The CMake package.
set(options -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
if(EMULATOR)
  list(APPEND options -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
endif()
if(EXTRA_FLAGS)
  list(APPEND options "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}")
endif()
run("find_package(Merovane) consumer"
    ${CMAKE_CTEST_COMMAND} --build-and-test ${source_dir} ${WORK_DIR}/cmake-consumer
    --build-generator ${GENERATOR} --build-options ${options}
    --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure --verbose)
if(NOT last_output MATCHES "default ring: 33 x 33 points")
  message(FATAL_ERROR "the find_package consumer did not generate the default ring:\n${last_output}")
endif()

# The pkg-config file, read from the prefix alone.
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
file(GLOB pc_files ${prefix}/lib/pkgconfig/merovane.pc ${prefix}/lib/*/pkgconfig/merovane.pc)
if(NOT pc_files)
  message(FATAL_ERROR "merovane.pc was not installed under ${prefix}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
run("pkg-config" pkg-config --cflags --libs merovane)
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
run("pkg-config libdir" pkg-config --variable=libdir merovane)
string(STRIP "${last_output}" libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${EXTRA_FLAGS}")
run("pkg-config consumer: compile" ${C_COMPILER} ${c_flags} -std=c11 -Wall -Wextra -Wpedantic -Werror
    ${source_dir}/consumer_pc.c ${pc_flags} -lm -Wl,-rpath,${libdir} -o ${WORK_DIR}/consumer_pc)
run("pkg-config consumer: run" ${EMULATOR} ${WORK_DIR}/consumer_pc)
if(NOT last_output MATCHES "default ring: 33 x 33 points")
  message(FATAL_ERROR "the pkg-config consumer did not generate the default ring:\n${last_output}")
endif()
