# How this tree makes its libraries and marks what `cmake --install` exports.
#
#   chunkreplay_add_library(<name> STATIC|INTERFACE [SOURCES <file>...]
#                           [HEADERS <file>...] [INSTALL])
#
#     Makes the library chunkreplay_<name> and its alias chunkreplay::<name>,
#     the name the installed package gives it too, with this tree's build
#     settings (chunkreplay_target_settings) on it and on its twins. The
#     prefix keeps it from clashing with the targets of a project that adds
#     this tree with add_subdirectory. C++20 and the include root (headers are included as
#     <chunkreplay/<folder>/<file>.hpp>) travel with the target, so a caller
#     needs neither.
#     HEADERS are the headers that the installed library needs; INSTALL puts the
#     library and those headers into the package.
#
#     PROVEN_SOURCES are the sources whose code depends on the check policy
#     (chunkreplay/process/check_policy.hpp): they are compiled a second time, with the
#     proven policy, into chunkreplay_<name>_proven (chunkreplay::<name>_proven),
#     which links chunkreplay_<name> for the rest. Link the _proven twins of
#     its dependencies to it with target_link_libraries.
#
#     With REPLAY_BUILD_FUZZ a STATIC library also gets an OBJECT twin,
#     chunkreplay_<name>_pooled, of the same sources: fuzz/ compiles it
#     without AddressSanitizer for fuzz_buffer_pooled.
#
#   chunkreplay_install(<target>...)
#
#     Adds targets made elsewhere (the tools) to the package.

include_guard(GLOBAL)
include(ChunkreplayBuildSettings)

# The include root is the tree's own root: every header lives at the path its
# include names (<chunkreplay/<folder>/<file>.hpp>), so a reader follows an
# include without a build, and a consumer's folder named buffer/ or process/
# earlier on its include path cannot stand in for the library's.
set(chunkreplay_include_root "${chunkreplay_SOURCE_DIR}")

function(chunkreplay_add_library name kind)
  cmake_parse_arguments(PARSE_ARGV 2 library "INSTALL" "" "SOURCES;HEADERS;PROVEN_SOURCES")
  if(library_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "chunkreplay_add_library(${name}): unexpected arguments: ${library_UNPARSED_ARGUMENTS}")
  endif()
  set(target chunkreplay_${name})
  if(kind STREQUAL "INTERFACE")
    set(scope INTERFACE)
    add_library(${target} INTERFACE)
  else()
    set(scope PUBLIC)
    add_library(${target} ${kind} ${library_SOURCES})
    chunkreplay_target_settings(${target})
  endif()
  add_library(chunkreplay::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_compile_features(${target} ${scope} cxx_std_20)
  # The file set carries the include root: the tree's root while building,
  # the package's include folder once installed.
  set(headers)
  foreach(header ${library_HEADERS})
    get_filename_component(header "${header}" ABSOLUTE)
    list(APPEND headers "${header}")
  endforeach()
  target_sources(${target} ${scope}
    FILE_SET HEADERS BASE_DIRS "${chunkreplay_include_root}" FILES ${headers})
  if(library_INSTALL)
    chunkreplay_install(${target})
    # Machine code beside GCC's link-time bytecode, so that the installed
    # archives link with any C++20 compiler, not only the GCC that made them.
    if(kind STREQUAL "STATIC" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>:-ffat-lto-objects>)
    endif()
  endif()
  if(library_PROVEN_SOURCES)
    add_library(${target}_proven STATIC ${library_PROVEN_SOURCES})
    chunkreplay_target_settings(${target}_proven)
    add_library(chunkreplay::${name}_proven ALIAS ${target}_proven)
    set_target_properties(${target}_proven PROPERTIES EXPORT_NAME ${name}_proven)
    # Only its own code: whoever includes the headers chooses their policy.
    target_compile_definitions(${target}_proven PRIVATE CHUNKREPLAY_PROVEN_RECORDING=1)
    target_link_libraries(${target}_proven PUBLIC ${target})
    if(library_INSTALL)
      chunkreplay_install(${target}_proven)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target}_proven PRIVATE
          $<$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>:-ffat-lto-objects>)
      endif()
    endif()
  endif()
  if(REPLAY_BUILD_FUZZ AND kind STREQUAL "STATIC")
    add_library(${target}_pooled OBJECT EXCLUDE_FROM_ALL ${library_SOURCES})
    chunkreplay_target_settings(${target}_pooled)
    target_compile_features(${target}_pooled PUBLIC cxx_std_20)
    target_include_directories(${target}_pooled PUBLIC "${chunkreplay_include_root}")
  endif()
endfunction()

function(chunkreplay_install)
  set_property(GLOBAL APPEND PROPERTY chunkreplay_install_targets ${ARGN})
endfunction()
