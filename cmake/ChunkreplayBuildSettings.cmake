# How this tree's own targets are built, set on each target rather than on the
# folders, so that a target says what it gets and nothing reaches a target of
# a project that adds this tree.
#
#   chunkreplay_target_settings(<target>...)
#
#     Gives each <target> the warnings (chunkreplay_warnings, only while
#     building here), the sanitizers under REPLAY_SANITIZE, link-time
#     optimisation in a Release build whose compiler supports it, and the
#     static C++ runtime under REPLAY_STATIC_CXX_RUNTIME. Call it right after
#     add_executable or add_library, before any option of the target's own,
#     so that those come after it on the command line.
#     chunkreplay_add_library, add_trace_unit and add_replay_program (in this
#     tree), add_bench_program and add_benchmark_structure call it.

include_guard(GLOBAL)
include(ChunkreplayWarnings)

# Read by the consumer tests too, which pass them on to their projects.
set(REPLAY_SANITIZE_COMPILE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(REPLAY_SANITIZE_LINK_FLAGS -fsanitize=address,undefined)

set(chunkreplay_compile_options "")
set(chunkreplay_link_options "")
set(chunkreplay_ipo OFF)
if(REPLAY_SANITIZE)
  list(APPEND chunkreplay_compile_options ${REPLAY_SANITIZE_COMPILE_FLAGS})
  list(APPEND chunkreplay_link_options ${REPLAY_SANITIZE_LINK_FLAGS})
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
  # The hot operations live in several files; let the linker inline across them.
  include(CheckIPOSupported)
  check_ipo_supported(RESULT replay_ipo_supported OUTPUT replay_ipo_message LANGUAGES CXX)
  if(replay_ipo_supported)
    set(chunkreplay_ipo ON)
    # One partition for the link-time code generation: with several, how the
    # replay loop's registers come out depends on which functions share its
    # partition, so that a change to an unrelated function moved its count by
    # up to 3%.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      list(APPEND chunkreplay_link_options -flto-partition=one)
    endif()
  else()
    # clang's needs the llvm-ar of its own version (Debian's llvm-<version>).
    message(STATUS "Release without link-time optimisation: ${replay_ipo_message}")
  endif()
endif()

# Loading and relocating the shared C++ runtime costs each run more than a
# short replay itself; linked in, only what is used comes along. Not under the
# sanitizers, whose runtimes expect the shared one.
if(REPLAY_STATIC_CXX_RUNTIME AND NOT REPLAY_SANITIZE AND NOT REPLAY_BUILD_FUZZ)
  list(APPEND chunkreplay_link_options $<$<LINK_LANGUAGE:CXX>:-static-libstdc++> $<$<LINK_LANGUAGE:CXX>:-static-libgcc>)
endif()

# add_trace_unit and add_replay_program apply the settings only to the targets
# of this tree, not to those of a project that calls them.
set(chunkreplay_own_targets ON)

function(chunkreplay_target_settings)
  foreach(target IN LISTS ARGN)
    # Its own link libraries alone, as link_libraries() would add it: through
    # target_link_libraries a static library would also name it, empty, in
    # the link interface that the package exports.
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES $<BUILD_INTERFACE:chunkreplay_warnings>)
    if(chunkreplay_compile_options)
      target_compile_options(${target} PRIVATE ${chunkreplay_compile_options})
    endif()
    if(chunkreplay_link_options)
      target_link_options(${target} PRIVATE ${chunkreplay_link_options})
    endif()
    if(chunkreplay_ipo)
      set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
    set_property(TARGET ${target} PROPERTY chunkreplay_target_settings ON)
  endforeach()
endfunction()

# Stops the configuration when a target built below <directory> lacks the
# settings, so that a new target cannot go without them unseen. The root
# calls it once every folder is in.
function(chunkreplay_check_target_settings directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(applied ${target} chunkreplay_target_settings)
      if(NOT applied)
        message(FATAL_ERROR "${target} (${directory}) is built without this tree's settings: call "
                            "chunkreplay_target_settings(${target}) after its add_executable or add_library")
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    chunkreplay_check_target_settings("${subdirectory}")
  endforeach()
endfunction()
