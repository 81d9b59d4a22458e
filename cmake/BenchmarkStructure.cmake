# The text structures of the benchmark, one list: the baselines of bench/ and
# any structure of your own go in the same way, and replay-bench, the
# whole-process programs and scripts/bench.sh all take their structures from
# what was registered here.
#
#   add_benchmark_structure(<name> <header> <type> [LINK <library>...])
#
#     Times <type>, defined in <header>, beside the chunk zipper under <name>
#     in every table and results file. <type> follows
#     <chunkreplay/bench/text_structure.hpp>: default-constructible, with
#     erase(position, count), insert(position, text), size() and text(). The
#     structure joins replay-bench (in-process, checked against endContent)
#     and gets the whole-process program bench-<name>-<recording> of every
#     recording the benchmark builds. LINK names libraries the header needs.
#
#     <name> is a lowercase letter then lowercase letters, digits and "-"; it
#     may not be chunk or chunk-checked (the zipper's rows), empty (the
#     start-up row) or a name taken already.
#     <header> is an existing file, a relative one taken from the current
#     source folder, whose path holds no '"', backslash or control character
#     (it is written into a generated #include). <type> is a name such as
#     my::Document: identifiers joined by "::". Anything else stops the
#     configure step with one line.
#
#     It may be called before or after the bench folder is added: the list of
#     replay-bench is written at the end of the top-level configure step.
#
# The cache variable REPLAY_BENCH_STRUCTURES takes the same as a list of
# <name>=<header>:<type> (what scripts/bench.sh --structure passes on), a
# relative header taken from the top-level source folder. <type> is what
# follows the last ":" that is not part of a "::".

include_guard(GLOBAL)

# The control characters, as a class of a regular expression: made in the
# function that needs it, since a variable of this file would be out of scope
# for a caller in another folder.
macro(_chunkreplay_bench_controls variable)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 ${variable})
  set(${variable} "[${${variable}}]")
endmacro()

# One line for what cannot be registered, control characters shown as "?".
function(_chunkreplay_bench_refuse function name what)
  _chunkreplay_bench_controls(_chunkreplay_bench_controls)
  string(REGEX REPLACE "${_chunkreplay_bench_controls}" "?" shown "${name}")
  string(REGEX REPLACE "${_chunkreplay_bench_controls}" "?" what "${what}")
  message(FATAL_ERROR "${function}(${shown}): ${what}")
endfunction()

# Registers <name> into <suite> (a list of structures with a program of its
# own): the main suite is replay-bench's. The suite's recordings registered so
# far get their program of the structure now, later ones when they come.
function(_chunkreplay_bench_add_structure suite function name header type)
  if(NOT name MATCHES "^[a-z][a-z0-9-]*$")
    _chunkreplay_bench_refuse(${function} "${name}" "a structure's name is a lowercase letter, then lowercase letters, digits and -")
  endif()
  string(LENGTH "${name}" length)
  if(length GREATER 40)
    _chunkreplay_bench_refuse(${function} "${name}" "a structure's name is at most 40 characters")
  endif()
  if(name STREQUAL "chunk" OR name STREQUAL "chunk-checked" OR name STREQUAL "empty")
    _chunkreplay_bench_refuse(${function} "${name}" "${name} is the benchmark's own row")
  endif()
  get_property(taken GLOBAL PROPERTY chunkreplay_bench_${suite}_structures)
  if(name IN_LIST taken)
    _chunkreplay_bench_refuse(${function} "${name}" "${name} is registered already")
  endif()
  if(NOT type MATCHES "^(::)?[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
    _chunkreplay_bench_refuse(${function} "${name}" "the type is a C++ name such as my::Document, not ${type}")
  endif()
  _chunkreplay_bench_controls(_chunkreplay_bench_controls)
  string(FIND "${header}" "$<" expression)
  if(header MATCHES "[\"\\]" OR header MATCHES "${_chunkreplay_bench_controls}" OR NOT expression EQUAL -1)
    _chunkreplay_bench_refuse(${function} "${name}" "the header's path holds a '\"', a backslash, \"$<\" or a control character")
  endif()
  get_filename_component(header "${header}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${header}" OR IS_DIRECTORY "${header}")
    _chunkreplay_bench_refuse(${function} "${name}" "no header file ${header}")
  endif()
  cmake_parse_arguments(PARSE_ARGV 5 structure "" "" "LINK")
  if(structure_UNPARSED_ARGUMENTS)
    _chunkreplay_bench_refuse(${function} "${name}" "unexpected arguments: ${structure_UNPARSED_ARGUMENTS}")
  endif()

  set_property(GLOBAL APPEND PROPERTY chunkreplay_bench_${suite}_structures ${name})
  set_property(GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_header "${header}")
  set_property(GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_type "${type}")
  set_property(GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_link "${structure_LINK}")
  # Linked here, where the caller's libraries are in scope.
  get_property(registry GLOBAL PROPERTY chunkreplay_bench_${suite}_registry)
  if(structure_LINK)
    target_link_libraries(${registry} PUBLIC ${structure_LINK})
  endif()
  # The structure's whole-process program, one source for every recording.
  set(source "${chunkreplay_BINARY_DIR}/bench-structures/${suite}/${name}_replay.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT [==[
// Written by CMake (add_benchmark_structure): the whole-process program of
// the structure @name@ on one recording.
#include "@header@"

#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/text_structure.hpp>

using Structure = @type@;
static_assert(chunkreplay::bench::TextStructure<Structure>,
              "@name@: @type@ is not a text structure (chunkreplay/bench/text_structure.hpp)");

int main() {
    Structure structure;
    // Made here, where the replay that never returns keeps an editor's state
    // in locals to the end.
    chunkreplay::bench::EditorOf<Structure> editor(structure);
    chunkreplay::bench::replayInto(editor, REPLAY_BASELINE_PROGRAM);
}
]==] @ONLY)
  set_property(GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_source "${source}")
  get_property(recordings GLOBAL PROPERTY chunkreplay_bench_${suite}_recordings)
  foreach(recording IN LISTS recordings)
    _chunkreplay_bench_program(${suite} ${name} ${recording})
  endforeach()
endfunction()

function(add_benchmark_structure name header type)
  if(NOT TARGET bench_registry)
    message(FATAL_ERROR "add_benchmark_structure(${name}): the benchmarks are not configured (REPLAY_BUILD_BENCH)")
  endif()
  _chunkreplay_bench_add_structure(main add_benchmark_structure "${name}" "${header}" "${type}" ${ARGN})
endfunction()

# bench-<name>-<recording>: the structure over the very data-set unit that
# replay-<recording> links, with the same flags. It prints nothing and exits
# 0, or names itself in one line on standard error and exits 1 when its final
# length is not the one the records leave by the zipper's clipping.
function(_chunkreplay_bench_program suite name recording)
  get_property(without GLOBAL PROPERTY chunkreplay_bench_${suite}_${recording}_without)
  if(name IN_LIST without)
    return()
  endif()
  set(program bench-${name}-${recording})
  if(TARGET ${program})
    message(FATAL_ERROR "add_benchmark_structure(${name}): ${program} is a target already (of another structure "
                        "and recording); choose another name")
  endif()
  get_property(source GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_source)
  get_property(link GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_link)
  add_executable(${program} "${source}")
  chunkreplay_target_settings(${program})
  target_compile_definitions(${program} PRIVATE REPLAY_BASELINE_PROGRAM="${program}")
  # The chunk type of the records comes from buffer/, the records from the unit.
  target_link_libraries(${program} PRIVATE chunkreplay::buffer replay-${recording}_trace ${link})
  # The tests' own suite holds one that must fail; baseline_programs_test runs those.
  if(REPLAY_BUILD_TESTS AND suite STREQUAL "main")
    # Not a timing: the program must replay correctly to be worth comparing.
    add_test(NAME ${program} COMMAND ${program})
  endif()
endfunction()

# The whole-process programs of <recording> (made with add_replay_program
# first) for every structure of <suite>, now and registered later.
function(_chunkreplay_bench_add_recording suite recording)
  cmake_parse_arguments(PARSE_ARGV 2 recording "" "" "WITHOUT")
  if(NOT TARGET replay-${recording}_trace)
    message(FATAL_ERROR "no data-set unit replay-${recording}_trace; make replay-${recording} with "
                        "add_replay_program first")
  endif()
  set_property(GLOBAL APPEND PROPERTY chunkreplay_bench_${suite}_recordings ${recording})
  set_property(GLOBAL PROPERTY chunkreplay_bench_${suite}_${recording}_without ${recording_WITHOUT})
  # The whole-process program of replay-bench's row chunk-checked:
  # replay-<recording> under the checked rules, whatever its unit proved.
  # Compiled without CHUNKREPLAY_PROVEN_RECORDING, the driver it links is the
  # checked one.
  if(suite STREQUAL "main")
    set(checked bench-chunk-checked-${recording})
    add_executable(${checked} "${chunkreplay_SOURCE_DIR}/chunkreplay/bench/checked_replay.cpp")
    chunkreplay_target_settings(${checked})
    target_link_libraries(${checked} PRIVATE chunkreplay::replay_driver replay-${recording}_trace)
  endif()
  get_property(structures GLOBAL PROPERTY chunkreplay_bench_${suite}_structures)
  foreach(name IN LISTS structures)
    _chunkreplay_bench_program(${suite} ${name} ${recording})
  endforeach()
endfunction()

# The structures of <suite> as replay-bench sees them: a source defining
# registeredStructures(), compiled into the static library <target>, which
# links what the structures need.
function(_chunkreplay_bench_registry suite target)
  set(source "${chunkreplay_BINARY_DIR}/bench-structures/${suite}/registered_structures.cpp")
  add_library(${target} STATIC "${source}")
  chunkreplay_target_settings(${target})
  target_link_libraries(${target} PUBLIC bench_structures)
  set_property(GLOBAL PROPERTY chunkreplay_bench_${suite}_registry ${target})
endfunction()

# Writes the source of <suite>'s registry, once every structure is in.
function(_chunkreplay_bench_write_registry suite)
  get_property(structures GLOBAL PROPERTY chunkreplay_bench_${suite}_structures)
  set(includes "")
  set(entries "")
  set(checks "")
  set(headers "")
  foreach(name IN LISTS structures)
    get_property(header GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_header)
    get_property(type GLOBAL PROPERTY chunkreplay_bench_${suite}_${name}_type)
    if(NOT header IN_LIST headers)
      list(APPEND headers "${header}")
      string(APPEND includes "#include \"${header}\"\n")
    endif()
    string(APPEND entries "        structureOf<${type}>(\"${name}\"),\n")
    string(APPEND checks "static_assert(TextStructure<${type}>,\n"
                         "              \"${name}: ${type} is not a text structure (chunkreplay/bench/text_structure.hpp)\");\n")
  endforeach()
  if(entries STREQUAL "")
    set(body "    return {};")
  else()
    set(body "    static constexpr StructureEntry structures[] = {\n${entries}    };\n    return structures;")
  endif()
  file(CONFIGURE OUTPUT "${chunkreplay_BINARY_DIR}/bench-structures/${suite}/registered_structures.cpp" CONTENT [==[
// Written by CMake (add_benchmark_structure): the structures this
// replay-bench times beside the chunk zipper, in the order registered.
@includes@
#include <chunkreplay/bench/structure.hpp>

namespace chunkreplay::bench {

@checks@
std::span<const StructureEntry> registeredStructures() noexcept {
@body@
}

}  // namespace chunkreplay::bench
]==] @ONLY)
endfunction()

# Registers each <name>=<header>:<type> of REPLAY_BENCH_STRUCTURES.
function(_chunkreplay_bench_cached_structures)
  _chunkreplay_bench_controls(_chunkreplay_bench_controls)
  foreach(entry IN LISTS REPLAY_BENCH_STRUCTURES)
    if(NOT entry MATCHES "^([^=]+)=(.*[^:]):([A-Za-z_][A-Za-z0-9_:]*)$")
      string(REGEX REPLACE "${_chunkreplay_bench_controls}" "?" shown "${entry}")
      message(FATAL_ERROR "REPLAY_BENCH_STRUCTURES: ${shown} is not <name>=<header>:<type>")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_3}")
    # A relative header is taken from the top-level source folder.
    get_filename_component(header "${CMAKE_MATCH_2}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
    _chunkreplay_bench_add_structure(main REPLAY_BENCH_STRUCTURES "${name}" "${header}" "${type}")
  endforeach()
endfunction()
