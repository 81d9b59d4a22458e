# Runs PROGRAM with the counting malloc preloaded and fails unless the program
# ended with status 0 and its own code called that malloc.
#   cmake -DPROGRAM=<exe> -DPRELOAD=<library> -DCOUNT_FILE=<file> -P check_preloaded_malloc.cmake
file(REMOVE "${COUNT_FILE}")
# The loader splits LD_PRELOAD at spaces and colons, which the build folder's
# path may hold: the program runs in the library's folder, which names it as
# ./<its file name>.
get_filename_component(preload_folder "${PRELOAD}" DIRECTORY)
get_filename_component(preload_name "${PRELOAD}" NAME)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "LD_PRELOAD=./${preload_name}" "REPLAY_MALLOC_COUNT_FILE=${COUNT_FILE}"
          "${PROGRAM}"
  WORKING_DIRECTORY "${preload_folder}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
if(NOT EXISTS "${COUNT_FILE}")
  message(FATAL_ERROR "the preloaded malloc was never loaded into ${PROGRAM}")
endif()
file(STRINGS "${COUNT_FILE}" calls LIMIT_COUNT 1)
if(NOT calls MATCHES "^[0-9]+$" OR calls EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} never called the preloaded malloc from its own code (count: '${calls}')")
endif()
message(STATUS "${PROGRAM}: ${calls} calls of the preloaded malloc from the program")
