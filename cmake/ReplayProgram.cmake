# Building replay programs from editing-trace recordings, in this tree or in
# any project that adds it (add_subdirectory) or finds its installed package
# (find_package(chunkreplay CONFIG)).
#
#   add_trace_unit(<target> RECORDING <file>)
#
#     Runs trace-unit on <file> (the editing-trace JSON format, plain or gzip)
#     at build time and makes <target>, a static library holding the generated
#     data-set unit: `textPool`, `editRecords` and `editCount` of
#     trace/edit.hpp. The unit is written to <target>.cpp in the calling
#     folder's build folder and is regenerated when the recording or the
#     generator changes. Link it into a program or test that reads the trace; a
#     program links exactly one unit.
#
#   add_replay_program(<name> RECORDING <file>)
#
#     Builds the executable <name> (into the caller's runtime output folder)
#     from replay/main.cpp, the replay driver and the data-set unit of <file>:
#     a silent program that replays the recording and ends with status 0, or
#     with the failure line on standard error and status 1.
#
# A relative RECORDING is taken from the current source directory. A recording
# that the generator refuses (unreadable, too large, or a recording of
# concurrent editing) stops the build with trace-unit's one line. Everything is
# reached through the chunkreplay:: targets, which name this tree's targets
# or the installed ones alike, so nothing here depends on where it is called.

include_guard(GLOBAL)

function(add_trace_unit target)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "RECORDING" "")
  if(NOT unit_RECORDING)
    message(FATAL_ERROR "add_trace_unit(${target}): RECORDING <file> is required")
  endif()
  if(unit_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_trace_unit(${target}): unexpected arguments: ${unit_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET chunkreplay::trace)
    message(FATAL_ERROR "add_trace_unit(${target}): no chunkreplay targets here; "
                        "add_subdirectory(<chunkreplay tree>) or find_package(chunkreplay CONFIG) first")
  endif()
  get_filename_component(recording "${unit_RECORDING}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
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
  target_link_libraries(${target} PUBLIC chunkreplay::trace)
  # Constant data only: link-time optimisation has nothing to gain from the
  # table and would only move its compile time into every link.
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

function(add_replay_program name)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "RECORDING" "")
  if(NOT program_RECORDING)
    message(FATAL_ERROR "add_replay_program(${name}): RECORDING <file> is required")
  endif()
  if(program_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_replay_program(${name}): unexpected arguments: ${program_UNPARSED_ARGUMENTS}")
  endif()
  add_trace_unit(${name}_trace RECORDING "${program_RECORDING}")
  add_executable(${name})
  # The driver refers to the unit's symbols, so the unit follows it.
  target_link_libraries(${name} PRIVATE chunkreplay::replay_main chunkreplay::replay_driver ${name}_trace)
endfunction()
