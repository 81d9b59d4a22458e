# Building replay programs from editing-trace recordings, in this tree or in
# any project that adds it (add_subdirectory) or finds its installed package
# (find_package(chunkreplay CONFIG)).
#
#   add_trace_unit(<target> RECORDING <file>)
#
#     Runs trace-unit on <file> (the editing-trace JSON format, plain or gzip)
#     at build time and makes <target>, a static library holding the generated
#     data-set unit: `textPool`, `editRecords` and `editCount` of
#     chunkreplay/trace/edit.hpp. The unit is written to <target>.cpp in the calling
#     folder's build folder and is regenerated when the recording or the
#     generator changes. Link it into a program or test that reads the trace; a
#     program links exactly one unit.
#
#   add_replay_program(<name> RECORDING <file>)
#
#     Builds the executable <name> (into the caller's runtime output folder)
#     from chunkreplay/replay/main.cpp, the replay driver and the data-set unit of <file>:
#     a silent program that replays the recording and ends with status 0, or
#     with the failure line on standard error and status 1.
#
# A relative RECORDING is taken from the current source directory, and the
# generator is given its absolute path. A recording path that CMake would read
# as something else (one holding ";", "$<", a backslash, a line break or a
# carriage return) and a target name that starts with "-", is "." or "..", or
# is too long for the file names the build makes of it are refused at
# configure time with one line. A recording
# that the generator refuses (unreadable, too large, or a recording of
# concurrent editing) stops the build with trace-unit's one line. Everything is
# reached through the chunkreplay:: targets, which name this tree's targets
# or the installed ones alike, so nothing here depends on where it is called.

include_guard(GLOBAL)

# A name starting with "-" reaches the compiler and the linker as an option:
# the link "succeeds" and no program appears. "." and ".." name folders, so the
# program or the unit's folder cannot be made. <longest> is the longest file
# name the build makes of the name (the unit's dependency file); past the 255
# bytes of a file name the compiler cannot write it.
function(_chunkreplay_check_target function target longest)
  if(target MATCHES "^-")
    message(FATAL_ERROR "${function}(${target}): a target name may not start with \"-\"")
  endif()
  if(target STREQUAL "." OR target STREQUAL "..")
    message(FATAL_ERROR "${function}(${target}): a target name may not be \".\" or \"..\", which name folders")
  endif()
  string(LENGTH "${longest}" length)
  if(length GREATER 255)
    message(FATAL_ERROR "${function}(${target}): the target name is too long: the build would make the file "
                        "name ${longest} of ${length} bytes, and a file name holds at most 255")
  endif()
endfunction()

# CMake would split a ";" into a list, evaluate "$<...>" in the dependencies,
# turn a backslash into "/" and write a line break or a carriage return into
# build.ninja as it is: each of them builds from some other file than the one
# named, or breaks the build of every target. Such a name is refused before
# anything is generated.
function(_chunkreplay_check_recording function target recording)
  string(FIND "${recording}" "$<" generator_expression)
  if(recording MATCHES "[;\n\r\\]" OR NOT generator_expression EQUAL -1)
    string(REPLACE "\n" "\\n" shown "${recording}")
    string(REPLACE "\r" "\\r" shown "${shown}")
    message(FATAL_ERROR "${function}(${target}): recording ${shown} holds \";\", \"$<\", a backslash, a "
                        "line break or a carriage return, which CMake cannot pass on unchanged; rename the file")
  endif()
endfunction()

function(add_trace_unit target)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "RECORDING" "")
  if("${unit_RECORDING}" STREQUAL "")
    message(FATAL_ERROR "add_trace_unit(${target}): RECORDING <file> is required")
  endif()
  if(unit_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_trace_unit(${target}): unexpected arguments: ${unit_UNPARSED_ARGUMENTS}")
  endif()
  _chunkreplay_check_target(add_trace_unit "${target}" "${target}.cpp.o.d")
  _chunkreplay_check_recording(add_trace_unit "${target}" "${unit_RECORDING}")
  if(NOT TARGET chunkreplay::trace)
    message(FATAL_ERROR "add_trace_unit(${target}): no chunkreplay targets here; "
                        "add_subdirectory(<chunkreplay tree>) or find_package(chunkreplay CONFIG) first")
  endif()
  # Not get_filename_component, which leaves a name such as "a:b.json" relative
  # (a drive letter elsewhere) and makes a name starting with "~" some other
  # path: the generator, run from the build folder, would read another file.
  set(recording "${unit_RECORDING}")
  cmake_path(ABSOLUTE_PATH recording BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  if(NOT IS_ABSOLUTE "${recording}")
    message(FATAL_ERROR "add_trace_unit(${target}): recording ${unit_RECORDING} has no absolute path; "
                        "name it by one")
  endif()
  # The folder it is taken from is part of the name the build sees.
  _chunkreplay_check_recording(add_trace_unit "${target}" "${recording}")
  if(IS_DIRECTORY "${recording}")
    message(FATAL_ERROR "add_trace_unit(${target}): recording ${recording} is a directory, not a recording file")
  elseif(NOT EXISTS "${recording}")
    message(FATAL_ERROR "add_trace_unit(${target}): recording ${recording} does not exist")
  endif()

  set(unit "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${unit}"
    COMMAND chunkreplay::trace-unit "${recording}" "${unit}"
    DEPENDS chunkreplay::trace-unit "${recording}"
    COMMENT "Generating data-set unit ${target} from ${unit_RECORDING}"
    VERBATIM)

  add_library(${target} STATIC "${unit}")
  if(chunkreplay_own_targets)
    chunkreplay_target_settings(${target})
  endif()
  target_link_libraries(${target} PUBLIC chunkreplay::trace)
  # The unit's replayRecording calls the driver of its policy, which the
  # generator chooses at build time: both are linked, and the static linker
  # takes only the one called.
  foreach(driver replay_driver replay_driver_proven)
    if(TARGET chunkreplay::${driver})
      target_link_libraries(${target} PUBLIC chunkreplay::${driver})
    endif()
  endforeach()
  # Constant data only: link-time optimisation has nothing to gain from the
  # table and would only move its compile time into every link.
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

function(add_replay_program name)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "RECORDING" "")
  if("${program_RECORDING}" STREQUAL "")
    message(FATAL_ERROR "add_replay_program(${name}): RECORDING <file> is required")
  endif()
  if(program_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_replay_program(${name}): unexpected arguments: ${program_UNPARSED_ARGUMENTS}")
  endif()
  _chunkreplay_check_target(add_replay_program "${name}" "${name}_trace.cpp.o.d")
  add_trace_unit(${name}_trace RECORDING "${program_RECORDING}")
  add_executable(${name})
  if(chunkreplay_own_targets)
    chunkreplay_target_settings(${name})
  endif()
  # main calls the unit's replayRecording, and the unit the driver of its
  # policy, so the drivers follow the unit.
  target_link_libraries(${name} PRIVATE chunkreplay::replay_main ${name}_trace)
endfunction()
