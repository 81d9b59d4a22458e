# Configures the tree with a recordings folder that holds neither recording
# and REPLAY_REQUIRE_RECORDINGS on: the configure must stop and say which
# recordings and programs are missing. Run by CTest as
# `cmake -DSOURCE=<tree> -DBINARY=<folder> -DGENERATOR=<name> -P recordings_option_test.cmake`.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${BINARY}/no-recordings")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/build" -G "${GENERATOR}"
          "-DREPLAY_TRACE_DIR=${BINARY}/no-recordings" -DREPLAY_REQUIRE_RECORDINGS=ON
          -DREPLAY_BUILD_TESTS=OFF -DREPLAY_BUILD_BENCH=OFF -DREPLAY_INSTALL=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps long messages; compare with the line breaks taken out.
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
set(expected "holds no component.json and paper.json, which replay-component and replay-paper need")
if(status EQUAL 0 OR NOT flat MATCHES "${expected}")
  message(FATAL_ERROR "configure ended with ${status}, and its output lacks \"${expected}\":\n${out}")
endif()
