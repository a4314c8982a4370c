# One static library per folder, named after its path (platform/foundation -> platform_foundation).
# A folder's CMakeLists.txt calls h5_library(DEPS ...); its sources are globbed, so adding a
# file needs no CMake edit.

function(h5_target_name out dir)
  string(REPLACE "/" "_" name "${dir}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

macro(h5_add_folders)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# Library sources are compiled in batches (unity builds): every source of a library parses the same
# headers and generates the same inline and template code again, so a batch of eight costs far
# less than eight sources alone. Each batch is a generated file that includes its sources by their
# path from the checkout (found through the include path), so the compile commands stay free of
# absolute paths and one ccache still serves every checkout on the machine. A source given its own
# COMPILE_OPTIONS before h5_library is called is compiled alone, with them.
option(H5_UNITY "Compile library sources in batches" ON)
set(H5_UNITY_BATCH 8 CACHE STRING "Library sources per batch when H5_UNITY is on")

# h5_library(DEPS <targets or imported libs>... [EXCLUDE <regex>])
# EXCLUDE leaves matching sources out of the library (a program's entry point, say).
function(h5_library)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  h5_target_name(name "${rel}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(SORT sources)
  if(NOT sources)
    # A folder with headers only (or nothing yet) still gives a target to link against.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  if(H5_UNITY)
    h5_unity_batches(sources ${name} ${sources})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Replaces the sources in <out> by generated batch files (and the sources that must stay alone).
function(h5_unity_batches out name)
  set(result "")
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(source ${ARGN})
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(options)
      list(APPEND result ${source})
      continue()
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND batch "#include \"${path}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL H5_UNITY_BATCH)
      h5_write_batch(file ${name} ${index} "${batch}")
      list(APPEND result ${file})
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    h5_write_batch(file ${name} ${index} "${batch}")
    list(APPEND result ${file})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(h5_write_batch out name index content)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch_${index}.cpp)
  # Written only when it changes, so a reconfigure rebuilds nothing by itself.
  file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: a batch of ${name}'s sources.\n${content}" @ONLY)
  set(${out} ${file} PARENT_SCOPE)
endfunction()

# The test programs share one precompiled header: the standard library, GoogleTest and the
# foundation headers nearly every test reads. It is built once, by h5_test_pch, and reused by every
# test program, so it must be compiled with the programs' flags (position-independent executable,
# not -fPIC). The libraries go without: with GCC 12 loading a header of that size costs about what
# parsing their own includes does.
# ccache caches the header and the sources that use it with the sloppiness scripts/test sets; the
# header is made from relative paths there, so one cache still serves every checkout.
option(H5_TEST_PCH "Precompile the headers shared by the test programs" ON)
set(H5_TEST_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex>
    <optional> <set> <sstream> <string> <string_view> <thread> <tuple> <unordered_map> <utility>
    <variant> <vector> <gtest/gtest.h>
    <platform/foundation/Object.h> <platform/foundation/Data.h> <platform/foundation/Value.h>)

function(h5_test_flags target resources)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  # Every test program runs threads; one -pthread for all keeps _REENTRANT the same as in the header.
  target_compile_options(${target} PRIVATE -fPIE -pthread)
  # Only where asked: an absolute path in the command line keeps ccache from sharing the object
  # between checkouts.
  if(resources)
    target_compile_definitions(${target} PRIVATE H5_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
  endif()
  if(H5_TEST_PCH)
    if(NOT TARGET h5_test_pch)
      file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/h5_test_pch.cpp CONTENT "// Carries the test programs' precompiled header.\n")
      add_library(h5_test_pch OBJECT ${PROJECT_BINARY_DIR}/h5_test_pch.cpp)
      set_target_properties(h5_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(h5_test_pch PRIVATE -fPIE -pthread)
      target_link_libraries(h5_test_pch PRIVATE platform_foundation GTest::gtest)
      target_precompile_headers(h5_test_pch PRIVATE ${H5_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM h5_test_pch)
    # A header that cannot be used (other flags) is a silent slow-down otherwise; ccache caches
    # compilations with a precompiled header only when it sees the header in the preprocessed text.
    target_compile_options(${target} PRIVATE -Winvalid-pch $<$<BOOL:${CCACHE_PROGRAM}>:-fpch-preprocess>)
  endif()
endfunction()

# h5_tests(<folder> LIBS ...): one test program per tests/<folder>/*_test.cpp, each a ctest test.
# Files ending in _fixture.cpp or _helpers.cpp are compiled once per folder and linked into every
# program of the folder. With RESOURCES, tests and helpers see H5_RESOURCES_DIR, the shipped
# resources in place.
function(h5_tests folder)
  cmake_parse_arguments(ARG "RESOURCES" "" "LIBS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/tests/${folder})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*_helpers.cpp ${dir}/*_fixture.cpp)
  h5_target_name(prefix "${folder}")
  if(helpers)
    add_library(${prefix}_test_helpers OBJECT ${helpers})
    target_link_libraries(${prefix}_test_helpers PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
    h5_test_flags(${prefix}_test_helpers "${ARG_RESOURCES}")
  endif()
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    set(exe ${prefix}_${base})
    add_executable(${exe} ${test})
    if(helpers)
      target_link_libraries(${exe} PRIVATE ${prefix}_test_helpers)
    endif()
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    h5_test_flags(${exe} "${ARG_RESOURCES}")
    h5_add_test(${folder}/${base} $<TARGET_FILE:${exe}>)
  endforeach()
endfunction()

# Every test program runs under cmake/run_test.sh: one still running after H5_TEST_TIME_LIMIT
# seconds prints the stacks of its threads and fails, and one that skipped tests shows as skipped.
# The limit is far above any healthy program's time on a busy two-core machine; ctest's own
# time-out is only the backstop for the watcher.
set(H5_TEST_TIME_LIMIT 900 CACHE STRING "Seconds after which a running test program counts as hung")

# h5_add_test(<name> <program> [arguments...] [EXPECT <regex>])
# EXPECT: the output must also hold a line matching <regex>, on top of a zero exit status.
function(h5_add_test name)
  cmake_parse_arguments(ARG "" "EXPECT" "" ${ARGN})
  set(expect "")
  if(ARG_EXPECT)
    set(expect --expect "${ARG_EXPECT}")
  endif()
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_test.sh ${expect} ${H5_TEST_TIME_LIMIT}
                   ${ARG_UNPARSED_ARGUMENTS})
  # ctest's own time-out comes after the watcher's limit, its stacks (at most 130 s) and its kill;
  # as a test property it wins over the preset's default time-out.
  math(EXPR backstop "${H5_TEST_TIME_LIMIT} + 180")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${backstop} SKIP_RETURN_CODE 77)
endfunction()
