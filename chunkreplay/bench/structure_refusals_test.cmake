# What add_benchmark_structure and REPLAY_BENCH_STRUCTURES refuse: a name,
# header or type that would reach generated C++ or CMake as something else
# stops the configure step with one line naming the structure. Each case runs
# in a child `cmake -P` over the module alone; a last one registers a good
# structure and reads the program source written for it.
#
#   cmake -DMODULE=<BenchmarkStructure.cmake> -DWORK=<scratch folder> -P structure_refusals_test.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/headers")
file(WRITE "${WORK}/headers/mine.hpp" "struct Mine {};\n")
file(WRITE "${WORK}/headers/a\"b.hpp" "")
file(WRITE "${WORK}/headers/a\nb.hpp" "")
set(good "${WORK}/headers/mine.hpp")

# Runs <call> after the module in a child and returns its output and status.
function(run_case id call)
  set(script "${WORK}/case-${id}.cmake")
  file(WRITE "${script}" "cmake_minimum_required(VERSION 3.25)\nset(chunkreplay_BINARY_DIR [==[${WORK}/build]==])\ninclude([==[${MODULE}]==])\n${call}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${script}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  # CMake wraps a long message: one space for every run of blanks.
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(cases
  "capital|Mine|${good}|Mine|a structure's name is a lowercase letter"
  "leading digit|9mine|${good}|Mine|a structure's name is a lowercase letter"
  "too long|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|${good}|Mine|at most 40 characters"
  "the chunk zipper|chunk|${good}|Mine|chunk is the benchmark's own row"
  "the start-up row|empty|${good}|Mine|empty is the benchmark's own row"
  "code in the type|mine|${good}|Mine{}|the type is a C++ name"
  "a type with one colon|mine|${good}|my:Mine|the type is a C++ name"
  "a quote in the header|mine|${WORK}/headers/a\"b.hpp|Mine|holds a '\"', a backslash"
  "a line break in the header|mine|${WORK}/headers/a\nb.hpp|Mine|holds a '\"', a backslash"
  "a generator expression in the header|mine|$<1:${good}>|Mine|holds a '\"', a backslash"
  "no header|mine|${WORK}/headers/absent.hpp|Mine|no header file"
  "a folder for a header|mine|${WORK}/headers|Mine|no header file")
set(failures "")
set(index 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 what)
  list(GET parts 1 name)
  list(GET parts 2 header)
  list(GET parts 3 type)
  list(GET parts 4 expected)
  math(EXPR index "${index} + 1")
  run_case(${index} "_chunkreplay_bench_add_structure(main add_benchmark_structure [==[${name}]==] [==[${header}]==] [==[${type}]==])")
  string(FIND "${out}" "${expected}" found)
  if(status EQUAL 0 OR found EQUAL -1)
    string(APPEND failures "${what}: status ${status}, wanted \"${expected}\" in:\n${out}\n")
  endif()
endforeach()

# Twice the same name; an entry of the cache variable that is not name=header:type.
run_case(twice "_chunkreplay_bench_add_structure(main add_benchmark_structure mine [==[${good}]==] Mine)
_chunkreplay_bench_add_structure(main add_benchmark_structure mine [==[${good}]==] Mine)")
if(status EQUAL 0 OR NOT out MATCHES "mine is registered already")
  string(APPEND failures "twice: status ${status}:\n${out}\n")
endif()
run_case(cached "set(REPLAY_BENCH_STRUCTURES [==[mine=${good}]==])\n_chunkreplay_bench_cached_structures()")
string(FIND "${out}" "is not <name>=<header>:<type>" found)
if(status EQUAL 0 OR found EQUAL -1)
  string(APPEND failures "cache entry without a type: status ${status}:\n${out}\n")
endif()

# A good one, through the cache variable's split: the type after the last
# single ':', the header before it, as written into the program's source.
run_case(good "set(REPLAY_BENCH_STRUCTURES [==[my-own=${good}:ns::Mine]==])\n_chunkreplay_bench_cached_structures()")
set(source "${WORK}/build/bench-structures/main/my-own_replay.cpp")
if(NOT status EQUAL 0 OR NOT EXISTS "${source}")
  string(APPEND failures "a good structure: status ${status}:\n${out}\n")
else()
  file(READ "${source}" program)
  string(FIND "${program}" "#include \"${good}\"" include)
  string(FIND "${program}" "using Structure = ns::Mine;" type)
  if(include EQUAL -1 OR type EQUAL -1)
    string(APPEND failures "a good structure: its program reads\n${program}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
