# Builds replay-paper, replay-component and replay-trace of this tree with
# another compiler (clang) in Release, its link-time optimisation included,
# warnings as errors, and holds them to this build's: each program ends with
# status 0 and prints nothing, and replay-trace --stats gives the same figures
# (final length, chunk layout, endContent match) on both recordings. Run by
# CTest as `cmake -D<variable>=<value>... -P clang_replay_test.cmake`:
#
#   SOURCE, BINARY             this tree and the folder to build it in
#   GENERATOR, MAKE_PROGRAM    the calling build's generator
#   CXX_COMPILER               the other compiler
#   TRACE_DIR                  the folder of paper.json and component.json
#   REFERENCE_TRACE            this build's replay-trace

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

file(REMOVE_RECURSE "${BINARY}")
run("configuring with ${CXX_COMPILER}" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  -DREPLAY_BUILD_TESTS=OFF -DREPLAY_BUILD_BENCH=OFF -DREPLAY_INSTALL=OFF
  -DREPLAY_REQUIRE_RECORDINGS=ON
  "-DREPLAY_TRACE_DIR=${TRACE_DIR}")
run("building with ${CXX_COMPILER}" "${CMAKE_COMMAND}" --build "${BINARY}"
  --target replay-paper replay-component replay-trace)

foreach(name paper component)
  execute_process(COMMAND "${BINARY}/bin/replay-${name}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "replay-${name} built by ${CXX_COMPILER}: status ${status}, said:\n${out}")
  endif()
  set(recording "${TRACE_DIR}/${name}.json")
  foreach(side built reference)
    if(side STREQUAL "built")
      set(program "${BINARY}/bin/replay-trace")
    else()
      set(program "${REFERENCE_TRACE}")
    endif()
    execute_process(COMMAND "${program}" --stats "${recording}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE ${side} ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${program} --stats ${recording}: status ${status}:\n${said}")
    endif()
  endforeach()
  if(NOT built STREQUAL reference)
    message(FATAL_ERROR "replay-trace --stats on ${name}: built by ${CXX_COMPILER}\n${built}\n"
                        "differs from this build's\n${reference}")
  endif()
  if(NOT built MATCHES "\"endContent\": \"match\"")
    message(FATAL_ERROR "replay-trace --stats on ${name} does not match endContent:\n${built}")
  endif()
endforeach()
