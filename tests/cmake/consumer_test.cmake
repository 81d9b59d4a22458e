# Builds one consumer project from scratch as a user would and runs what it
# made. Run by CTest as `cmake -D<variable>=<value>... -P consumer_test.cmake`:
#
#   CONSUMER_SOURCE, CONSUMER_BINARY   the consumer project and its build folder
#   CONSUMER_PROGRAMS                  programs of the consumer to run: each must
#                                      end with status 0 and print nothing
#   GENERATOR, MAKE_PROGRAM, CXX_COMPILER, BUILD_TYPE, CXX_FLAGS, LINKER_FLAGS
#                                      the calling build's settings, passed on
#   CHUNKREPLAY_SOURCE_DIR             for add_subdirectory
#   INSTALL_FROM                       a chunkreplay build folder: install it into
#                                      <CONSUMER_BINARY>/prefix first, find the
#                                      package there, and build the consumer's
#                                      buffer_length.cpp through pkg-config too

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

file(REMOVE_RECURSE "${CONSUMER_BINARY}")
set(build "${CONSUMER_BINARY}/build")
set(prefix "${CONSUMER_BINARY}/prefix")
set(arguments
  -S "${CONSUMER_SOURCE}" -B "${build}" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

if(INSTALL_FROM)
  run("cmake --install" "${CMAKE_COMMAND}" --install "${INSTALL_FROM}" --prefix "${prefix}")
  list(APPEND arguments "-DCMAKE_PREFIX_PATH=${prefix}")
else()
  # A folder with one of the project's recordings in it: a subproject must
  # neither build its program nor speak of the missing other.
  file(MAKE_DIRECTORY "${CONSUMER_BINARY}/recordings")
  file(COPY_FILE "${CONSUMER_SOURCE}/typing.json" "${CONSUMER_BINARY}/recordings/component.json")
  list(APPEND arguments "-DCHUNKREPLAY_SOURCE_DIR=${CHUNKREPLAY_SOURCE_DIR}"
                        "-DREPLAY_TRACE_DIR=${CONSUMER_BINARY}/recordings")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${CONSUMER_SOURCE} failed (${status}):\n${out}")
endif()
if(out MATCHES "REPLAY_TRACE_DIR|paper\\.json")
  message(FATAL_ERROR "configuring ${CONSUMER_SOURCE} spoke of the project's own recordings:\n${out}")
endif()
run("building ${CONSUMER_SOURCE}" "${CMAKE_COMMAND}" --build "${build}")

set(programs)
foreach(program ${CONSUMER_PROGRAMS})
  list(APPEND programs "${build}/${program}")
endforeach()

if(INSTALL_FROM)
  find_program(pkg_config NAMES pkg-config pkgconf)
  if(NOT pkg_config)
    message(FATAL_ERROR "pkg-config is needed to check chunkreplay.pc")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
            "${pkg_config}" --cflags --libs chunkreplay
    RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config chunkreplay failed:\n${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(compile_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
  run("compiling buffer_length.cpp with pkg-config's flags"
    "${CXX_COMPILER}" -std=c++20 ${compile_flags} -I "${CONSUMER_SOURCE}" "${CONSUMER_SOURCE}/buffer_length.cpp" ${flags}
    -o "${CONSUMER_BINARY}/buffer-length-pc")
  list(APPEND programs "${CONSUMER_BINARY}/buffer-length-pc")
endif()

foreach(program ${programs})
  execute_process(COMMAND "${program}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${program} ended with ${status}, output \"${out}\", errors \"${err}\"")
  endif()
endforeach()
