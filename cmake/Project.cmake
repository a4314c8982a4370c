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

# h5_library(DEPS <targets or imported libs>...)
function(h5_library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  h5_target_name(name "${rel}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder with headers only (or nothing yet) still gives a target to link against.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# h5_tests(<folder> LIBS ...): one test program per tests/<folder>/*_test.cpp, each a ctest test.
# Files ending in _fixture.cpp or _helpers.cpp are linked into every program of the folder.
function(h5_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/tests/${folder})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*_helpers.cpp ${dir}/*_fixture.cpp)
  h5_target_name(prefix "${folder}")
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    set(exe ${prefix}_${base})
    add_executable(${exe} ${test} ${helpers})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    add_test(NAME ${folder}/${base} COMMAND ${exe})
    set_tests_properties(${folder}/${base} PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
