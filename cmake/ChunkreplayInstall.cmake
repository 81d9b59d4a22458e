# What `cmake --install` puts into the prefix: the tools, the libraries and
# their headers (under include/chunkreplay, included as
# <chunkreplay/buffer/chunk.hpp> and the like), main.cpp for
# add_replay_program, the CMake package and a pkg-config
# file for the buffer library.

include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set(chunkreplay_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/chunkreplay")

get_property(chunkreplay_targets GLOBAL PROPERTY chunkreplay_install_targets)
install(TARGETS ${chunkreplay_targets}
  EXPORT chunkreplayTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT chunkreplayTargets
  NAMESPACE chunkreplay::
  DESTINATION "${chunkreplay_package_dir}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/chunkreplayConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/chunkreplayConfig.cmake"
  INSTALL_DESTINATION "${chunkreplay_package_dir}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/chunkreplayConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/chunkreplayConfig.cmake"
    "${PROJECT_BINARY_DIR}/chunkreplayConfigVersion.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/ReplayProgram.cmake"
  DESTINATION "${chunkreplay_package_dir}")

# The file finds the prefix from its own place, so it stays right for
# `cmake --install --prefix` and a moved prefix.
set(chunkreplay_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(chunkreplay_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(chunkreplay_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(chunkreplay_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH chunkreplay_pc_up "/root/${chunkreplay_pc_dir}" "/root")
  string(REGEX REPLACE "/$" "" chunkreplay_pc_up "${chunkreplay_pc_up}")
  set(chunkreplay_pc_prefix "\${pcfiledir}/${chunkreplay_pc_up}")
  set(chunkreplay_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(chunkreplay_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/chunkreplay.pc.in" "${PROJECT_BINARY_DIR}/chunkreplay.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/chunkreplay.pc" DESTINATION "${chunkreplay_pc_dir}")

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${CMAKE_INSTALL_DOCDIR})
