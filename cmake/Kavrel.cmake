# Helpers shared by every module's CMakeLists.txt.

# Parsing the standard library and GoogleTest is most of a translation unit's
# compile time under C++23 (gtest.h alone takes seconds), so they are
# precompiled: one header per kind of target (libraries, tests, benchmarks),
# built once and reused by every target of that kind. Every target compiles
# with the same flags (only include folders and a few macros the headers do
# not use differ), which reusing needs.
option(KAVREL_PCH "Precompile the standard library (and GoogleTest in tests)" ON)
# Test files repeat the same heavy headers (GoogleTest, the session), so each
# test executable compiles them in batches. Names private to a test file live
# in `namespace KAVREL_UNITY_ID` inside its anonymous namespace: the batch
# gives each file its own id there, so files compiled together do not collide.
option(KAVREL_UNITY_TESTS "Compile test files in batches" ON)
# Sixteen test files a batch compile in a sixth less time than eight: their
# private names are apart already, and what they share (GoogleTest's
# expansions, the session and its commands) is most of each one's cost.
set(KAVREL_UNITY_TEST_BATCH 16 CACHE STRING "Test and benchmark files per batch")
# Libraries too: sixteen a batch compile in an eighth less time than eight.
set(KAVREL_UNITY_BATCH 16 CACHE STRING "Library sources per batch")
# Library sources too: most of a source file's compile time goes to the
# headers it shares with its neighbours. Names private to a source file must
# then be unique within its module (helpers two files share belong in one of
# the module's headers).
option(KAVREL_UNITY_LIBS "Compile library sources in batches" ON)
set(KAVREL_PCH_STD
  <algorithm> <array> <cmath> <cstddef> <cstdint> <expected> <functional> <map> <memory>
  <optional> <span> <string> <string_view> <utility> <variant> <vector>)

# kavrel_batch(<target> [UNIQUE_ID] SOURCES ...)
# Compiles SOURCES of <target> in batches of KAVREL_UNITY_BATCH files
# (KAVREL_UNITY_TEST_BATCH with UNIQUE_ID, as tests and benchmarks are). The
# batch files are ours rather than CMake's unity build because they include
# each source by a path relative to the batch file: __FILE__ (GoogleTest puts
# it in every test) and the preprocessed text are then the same in every
# clone, so ccache reuses a clone's objects in the next one (CI builds a fresh
# clone each time). UNIQUE_ID defines KAVREL_UNITY_ID per file as the unity
# build did. A batch file is rewritten only when its text changes.
function(kavrel_batch target)
  cmake_parse_arguments(ARG "UNIQUE_ID" "" "SOURCES" ${ARGN})
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH source NORMALIZE)
      list(APPEND sources ${source})
    endif()
  endforeach()
  set(size ${KAVREL_UNITY_BATCH})
  if(ARG_UNIQUE_ID)
    set(size ${KAVREL_UNITY_TEST_BATCH})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${target})
  set(text "")
  set(count 0)
  set(index 0)
  set(batches "")
  list(LENGTH sources total)
  set(seen 0)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH include ${dir} ${source})
    if(ARG_UNIQUE_ID)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
      string(MD5 id "${name}")
      string(APPEND text "#undef KAVREL_UNITY_ID\n#define KAVREL_UNITY_ID unity_${id}\n")
    endif()
    string(APPEND text "#include \"${include}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL size OR seen EQUAL total)
      set(batch ${dir}/batch_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Generated: one compile for these sources.\n${text}" @ONLY)
      list(APPEND batches ${batch})
      set(text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
endfunction()

# Test code is not optimized, where the libraries it tests keep the program's
# flags (so do the benchmarks): the optimizer was a third of a test batch's
# compile time even at -O1, and a test's own code (assertions, fixtures) is
# not what its run time goes to. Under the sanitizers that halves a test
# batch's compile time (the instrumented optimizer was most of it), and every
# access test code makes is checked all the same. The test precompiled header
# takes the same level, which reusing it needs.
function(kavrel_test_optimization target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# kavrel_pch(<target> lib|test|bench)
function(kavrel_pch target kind)
  if(NOT KAVREL_PCH)
    return()
  endif()
  set(host kavrel_pch_${kind})
  if(NOT TARGET ${host})
    set(headers ${KAVREL_PCH_STD})
    if(kind STREQUAL "test")
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
      set(deps GTest::gtest GTest::gmock)
    elseif(kind STREQUAL "bench")
      list(APPEND headers <benchmark/benchmark.h>)
      set(deps benchmark::benchmark)
    endif()
    set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Holds the precompiled header shared by every ${kind} target.\n")
    endif()
    add_library(${host} OBJECT ${source})
    target_link_libraries(${host} PRIVATE ${deps})
    if(kind STREQUAL "test")
      kavrel_test_optimization(${host})
    endif()
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, in name
# order; with ONLY, just the folders named there.
function(kavrel_add_subdirs dir)
  cmake_parse_arguments(ARG "" "" "ONLY" ${ARGN})
  if(NOT EXISTS "${dir}")
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(ARG_ONLY AND NOT child IN_LIST ARG_ONLY)
      continue()
    endif()
    if(IS_DIRECTORY "${dir}/${child}" AND EXISTS "${dir}/${child}/CMakeLists.txt")
      add_subdirectory("${dir}/${child}")
    endif()
  endforeach()
endfunction()

# kavrel_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public include root is src/ (so headers are included
# as "geom/vec.hpp").
function(kavrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  kavrel_pch(${name} lib)
  if(KAVREL_UNITY_LIBS)
    kavrel_batch(${name} SOURCES ${ARG_SOURCES})
  endif()
endfunction()

# CTest runs each test executable once, whole; with KAVREL_TEST_EACH every
# test is registered on its own and runs in a process of its own.
option(KAVREL_TEST_EACH "Register every test with CTest on its own (one process per test)" OFF)

# kavrel_tests(<module> [PREFIX <prefix>] [SHARDS <n>] [COST <c>] [DEPS ...] [SOURCES ...])
# One GoogleTest executable per module from every *_test.cpp in the current
# folder and its sub-folders (plus SOURCES), registered with CTest under
# "<prefix>." names: "<prefix>.all" (or "<prefix>.<module>" where the two
# differ), in SHARDS parts "<prefix>.all.1of<n>" … for a long one. COST (each
# part's) makes CTest start the long ones first where it has no times of
# its own yet (a fresh clone): started last, one holds a core on its own.
function(kavrel_tests module)
  cmake_parse_arguments(ARG "" "PREFIX;SHARDS;COST" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX ${module})
  endif()
  # Sub-folders (tests/engine/grips/grips_test.cpp …) belong to the module's executable.
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  list(SORT test_sources)
  set(exe kavrel_test_${module})
  add_executable(${exe} ${test_sources} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/crash_report.cpp)
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} kavrel_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  kavrel_test_optimization(${exe})
  kavrel_pch(${exe} test)
  if(KAVREL_UNITY_TESTS)
    # Helper sources beside the tests (SOURCES) compile alone: they keep their
    # private names to themselves.
    kavrel_batch(${exe} UNIQUE_ID SOURCES ${test_sources})
  endif()
  if(KAVREL_TEST_EACH)
    gtest_discover_tests(${exe}
      TEST_PREFIX "${ARG_PREFIX}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    # The whole executable in one process; GoogleTest's brief output prints
    # only the failures (with their messages) and crash_report.cpp names the
    # test a crash ends.
    if(module STREQUAL ARG_PREFIX)
      set(name ${ARG_PREFIX}.all)
    else()
      set(name ${ARG_PREFIX}.${module})
    endif()
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
      add_test(NAME ${name} COMMAND ${exe} --gtest_brief=1 WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
      if(ARG_COST)
        set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
      endif()
    else()
      # A long executable in parts that run side by side (GoogleTest deals
      # its tests out to the parts in turn).
      math(EXPR last "${ARG_SHARDS} - 1")
      foreach(index RANGE ${last})
        math(EXPR part "${index} + 1")
        add_test(NAME ${name}.${part}of${ARG_SHARDS} COMMAND ${exe} --gtest_brief=1
                 WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
        set_tests_properties(${name}.${part}of${ARG_SHARDS} PROPERTIES
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
        if(ARG_COST)
          set_tests_properties(${name}.${part}of${ARG_SHARDS} PROPERTIES COST ${ARG_COST})
        endif()
      endforeach()
    endif()
  endif()
endfunction()

# kavrel_bench(<module> [DEPS ...])
# One Google Benchmark executable per module, kavrel_bench_<module>, from every
# .cpp in the current folder.
function(kavrel_bench module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB bench_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(SORT bench_sources)
  set(exe kavrel_bench_${module})
  add_executable(${exe} ${bench_sources})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} kavrel_heap_at_start benchmark::benchmark benchmark::benchmark_main)
  kavrel_pch(${exe} bench)
  target_compile_definitions(${exe} PRIVATE KAVREL_BENCH_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/bench/support")
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  if(KAVREL_UNITY_TESTS)
    # Batched like the tests (private names in `namespace KAVREL_UNITY_ID`).
    # A benchmark with its own main (one that measures in a child process)
    # compiles alone.
    set(batched "")
    foreach(source IN LISTS bench_sources)
      file(STRINGS ${source} own_main REGEX "^int main\\(")
      if(NOT own_main)
        list(APPEND batched ${source})
      endif()
    endforeach()
    kavrel_batch(${exe} UNIQUE_ID SOURCES ${batched})
  endif()
endfunction()
