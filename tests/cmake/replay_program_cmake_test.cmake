# add_trace_unit, which add_replay_program builds on, as a project meets it:
# a recording that is a directory or missing, a name CMake would change and a
# target name the build cannot make files of stop the configuration with their
# own message, a relative name is read beside the calling CMakeLists.txt, a
# recording trace-unit refuses stops the build with trace-unit's one line, and
# a good one builds.
#
#   cmake -DCHUNKREPLAY_SOURCE=... -DCHUNKREPLAY_INCLUDE=... -DTRACE_UNIT=... -DDATA=... -DWORK=...
#         -DGENERATOR=... -DCXX=... -P replay_program_cmake_test.cmake

set(fixture "${CMAKE_CURRENT_LIST_DIR}/replay_program_cmake")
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
set(mangled_names "semi\;colon.json" "genex$<1:x>.json" "line\nbreak.json" "carriage\rreturn.json"
                  "back\\slash.json")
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

# Target names refused at configure: one the linker would take for an option,
# one that names a folder, and one whose unit's file names (<target>.cpp.o.d)
# are longer than a file name may be.
string(REPEAT "u" 248 long_name)
set(refused_targets "-trace|may not start with" "..|which name folders" "${long_name}|target name is too long")
set(index 0)
foreach(case IN LISTS refused_targets)
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 target)
  list(GET case 1 expected)
  configure(step "${WORK}/build-target-${index}" "${DATA}/overflow.json" "-DTARGET=${target}")
  string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
  if(step_status EQUAL 0 OR NOT flat MATCHES "${expected}")
    fail("target ${index}: not refused with \"${expected}\":\n${step_output}")
  endif()
endforeach()

# Relative names that a path function would not make absolute (a drive letter
# elsewhere, a home folder): the unit is built from the recording beside the
# calling CMakeLists.txt, not from a broken file of the same name in the build
# folder, where the generator runs.
set(relative_names "x:y.json" "~x.json")
set(index 0)
foreach(name IN LISTS relative_names)
  math(EXPR index "${index} + 1")
  set(source "${WORK}/source-relative-${index}")
  set(build "${WORK}/build-relative-${index}")
  file(COPY "${fixture}/CMakeLists.txt" DESTINATION "${source}")
  file(COPY_FILE "${DATA}/overflow.json" "${source}/${name}")
  file(WRITE "${build}/${name}" "{\"txns\": [")
  run(step -S "${source}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
      "-DCHUNKREPLAY_SOURCE=${CHUNKREPLAY_SOURCE}" "-DCHUNKREPLAY_INCLUDE=${CHUNKREPLAY_INCLUDE}"
      "-DTRACE_UNIT=${TRACE_UNIT}" "-DRECORDING=${name}")
  if(step_status EQUAL 0)
    run(step --build "${build}")
  endif()
  if(NOT step_status EQUAL 0)
    fail("${name}: not built from ${source}/${name}:\n${step_output}")
  endif()
endforeach()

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
