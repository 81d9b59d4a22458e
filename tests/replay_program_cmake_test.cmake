# add_trace_unit, which add_replay_program builds on, as a project meets it:
# a recording that is a directory or missing stops the configuration with its
# own message, a recording trace-unit refuses stops the build with trace-unit's
# one line, and a good one builds.
#
#   cmake -DCHUNKREPLAY_SOURCE=... -DCHUNKREPLAY_INCLUDE=... -DTRACE_UNIT=... -DDATA=... -DWORK=...
#         -DGENERATOR=... -DCXX=... -P replay_program_cmake_test.cmake

set(fixture "${CHUNKREPLAY_SOURCE}/tests/replay_program_cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/folder.json")
file(WRITE "${WORK}/broken.json" "{\"txns\": [")

set(failures 0)
macro(fail message)
  message(SEND_ERROR "${message}")
  math(EXPR failures "${failures} + 1")
endmacro()

# Runs `cmake` with `arguments`; sets <prefix>_status and <prefix>_output.
function(run prefix)
  execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${prefix}_status "${status}" PARENT_SCOPE)
  set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

function(configure prefix build recording)
  run(${prefix} -S "${fixture}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
      "-DCHUNKREPLAY_SOURCE=${CHUNKREPLAY_SOURCE}" "-DCHUNKREPLAY_INCLUDE=${CHUNKREPLAY_INCLUDE}"
      "-DTRACE_UNIT=${TRACE_UNIT}" "-DRECORDING=${recording}" ${ARGN})
  set(${prefix}_status "${${prefix}_status}" PARENT_SCOPE)
  set(${prefix}_output "${${prefix}_output}" PARENT_SCOPE)
endfunction()

# Configuration refused: a directory, a missing file.
foreach(case "folder.json;is a directory, not a recording file" "missing.json;does not exist")
  list(GET case 0 name)
  list(GET case 1 expected)
  configure(step "${WORK}/build-${name}" "${WORK}/${name}")
  if(step_status EQUAL 0)
    fail("${name}: configured")
  endif()
  # CMake wraps its messages.
  string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
  string(FIND "${flat}" "recording ${WORK}/${name} ${expected}" found)
  if(found EQUAL -1)
    fail("${name}: no \"${expected}\" in:\n${step_output}")
  endif()
endforeach()

# Names that CMake would change, each an existing file: refused at configure
# time in one line, before build.ninja could hold another file or break. The
# name reaches the fixture through a file, as the command line would split it.
set(mangled_names "semi\;colon.json" "genex$<1:x>.json" "line\nbreak.json" "back\\slash.json")
set(index 0)
foreach(name IN LISTS mangled_names)
  math(EXPR index "${index} + 1")
  file(WRITE "${WORK}/${name}" "{\"txns\": []}")
  file(WRITE "${WORK}/name-${index}.txt" "${WORK}/${name}")
  configure(step "${WORK}/build-mangled-${index}" "" "-DRECORDING_NAME_FILE=${WORK}/name-${index}.txt")
  string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
  if(step_status EQUAL 0 OR NOT flat MATCHES "which CMake cannot pass on unchanged")
    fail("name ${index}: not refused at configure:\n${step_output}")
  endif()
endforeach()

# A target name that the linker would take for an option.
configure(step "${WORK}/build-dash" "${DATA}/overflow.json" "-DTARGET=-trace")
string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
if(step_status EQUAL 0 OR NOT flat MATCHES "may not start with")
  fail("-trace: not refused:\n${step_output}")
endif()

# The build refused: trace-unit's line, once, naming the recording.
configure(step "${WORK}/build-broken" "${WORK}/broken.json")
if(NOT step_status EQUAL 0)
  fail("broken.json: not configured:\n${step_output}")
endif()
run(step --build "${WORK}/build-broken")
if(step_status EQUAL 0)
  fail("broken.json: built")
endif()
# A ";" in the message would split the list of matches.
string(REPLACE ";" "," output "${step_output}")
string(REGEX MATCHALL "trace-unit: [^\n]*" lines "${output}")
list(LENGTH lines count)
if(NOT count EQUAL 1 OR NOT lines MATCHES "^trace-unit: ${WORK}/broken.json: ")
  fail("broken.json: not one trace-unit line naming the recording in:\n${step_output}")
endif()

# A good recording builds.
configure(step "${WORK}/build-good" "${DATA}/overflow.json")
run(step --build "${WORK}/build-good")
if(NOT step_status EQUAL 0)
  fail("overflow.json: not built:\n${step_output}")
endif()

if(failures EQUAL 0)
  file(REMOVE_RECURSE "${WORK}")
else()
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
