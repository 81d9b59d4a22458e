# The warnings this tree's own code is built with, as the INTERFACE target
# chunkreplay_warnings, its options chosen by the compiler: GCC and Clang
# take the same set, GCC a few of its own, any other compiler none of them
# rather than options it may not know. chunkreplay_target_settings
# (ChunkreplayBuildSettings.cmake) links it into each target of this tree, and
# only while building here: nothing of it reaches the installed package or a
# project that adds this tree.

include_guard(GLOBAL)

add_library(chunkreplay_warnings INTERFACE)
set(chunkreplay_common_warnings
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(chunkreplay_warnings INTERFACE ${chunkreplay_common_warnings}
                         -Wduplicated-cond -Wduplicated-branches -Wlogical-op)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(chunkreplay_warnings INTERFACE ${chunkreplay_common_warnings})
endif()
