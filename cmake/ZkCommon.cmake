# Shared settings of every library: warnings, sanitizers, and the conventions
# by which a library's sources and tests are found.

find_package(Threads REQUIRED)

set(ZK_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security)
if(ZK_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC warns when a class of an included file holds a member of a type from
  # an anonymous namespace, since each program unit that includes the file
  # would see a different type. A unity batch includes every source, yet each
  # is still compiled once, so the warning says nothing there.
  list(APPEND ZK_WARNINGS -Wno-subobject-linkage)
endif()

if(ZK_SANITIZE)
  string(REPLACE "," ";" _zk_sanitizers "${ZK_SANITIZE}")
  foreach(_s IN LISTS _zk_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

# zk_add_library(NAME <target> [DEPS ...] [PRIVATE_DEPS ...])
# Sources: every .cpp under source/ (or src/) of the calling folder; public
# headers: include/.
function(zk_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(_dirs)
  foreach(_d source src)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d})
      list(APPEND _dirs ${CMAKE_CURRENT_SOURCE_DIR}/${_d})
    endif()
  endforeach()
  set(_sources)
  foreach(_d IN LISTS _dirs)
    file(GLOB_RECURSE _s CONFIGURE_DEPENDS ${_d}/*.cpp ${_d}/*.c)
    list(APPEND _sources ${_s})
  endforeach()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  foreach(_d IN LISTS _dirs)
    target_include_directories(${name} PRIVATE ${_d})
  endforeach()
  target_compile_options(${name} PRIVATE ${ZK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# zk_add_tests(<library> [DEPS ...])
# tests/*.cpp          -> <library>_tests, with tests/platform/*.cpp: the
#                         tests of the library's platform layer, the only
#                         tests that drive the system's interfaces directly
# tests/threads/*.cpp  -> <library>_thread_tests, labelled "threads" (run again
#                         under the thread sanitizer)
# tests/gl/*.cpp       -> <library>_gl_tests, labelled "gl" (need an X display)
# Every test program links the test kit (testing/, target zk_testing); the gl
# programs also take the leak-report rules for the window system's libraries.
function(zk_add_tests lib)
  if(NOT ZK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(_groups "tests:unit" "tests/threads:threads" "tests/gl:gl")
  foreach(_g IN LISTS _groups)
    string(REPLACE ":" ";" _pair "${_g}")
    list(GET _pair 0 _dir)
    list(GET _pair 1 _label)
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.cpp)
    if(_label STREQUAL "unit")
      file(GLOB _platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/*.cpp)
      list(APPEND _sources ${_platform_sources})
    endif()
    if(NOT _sources)
      continue()
    endif()
    if(_label STREQUAL "unit")
      set(_target ${lib}_tests)
    else()
      set(_target ${lib}_${_label}_tests)
    endif()
    add_executable(${_target} ${_sources})
    target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_options(${_target} PRIVATE ${ZK_WARNINGS})
    target_link_libraries(${_target} PRIVATE ${lib} ${ARG_DEPS} zk_testing GTest::gtest zk_test_main GTest::gmock)
    if(_label STREQUAL "gl")
      target_link_libraries(${_target} PRIVATE zk_gl_leak_suppressions)
    endif()
    if(ZK_PCH)
      # GoogleTest's headers are the largest part of every test source.
      target_precompile_headers(${_target} PRIVATE <gtest/gtest.h>)
    endif()
    zk_discover_tests(${_target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${_label}")
  endforeach()
endfunction()

# zk_discover_tests(<target> [WORKING_DIRECTORY <dir>] [PROPERTIES <name> <value> ...])
# Registers a GoogleTest program with CTest, one entry per test suite, named
# PROGRAM:SUITE (cmake/zk_test_suites.py lists them after each link).
# Programs labelled "gl" run under testing/with-display.sh, which gives each
# process an X server of its own.
set(ZK_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zk_test_suites.py)
function(zk_discover_tests target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "PROPERTIES" ${ARGN})
  if(ZK_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${ZK_TEST_OPTIMIZE})
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(_properties)
  set(_launcher)
  list(LENGTH ARG_PROPERTIES _count)
  set(_i 0)
  while(_i LESS _count)
    list(GET ARG_PROPERTIES ${_i} _name)
    math(EXPR _i "${_i} + 1")
    list(GET ARG_PROPERTIES ${_i} _value)
    math(EXPR _i "${_i} + 1")
    string(APPEND _properties " ${_name} [==[${_value}]==]")
    if(_name STREQUAL "LABELS" AND "gl" IN_LIST _value)
      set(_launcher ${PROJECT_SOURCE_DIR}/testing/with-display.sh)
    endif()
  endwhile()
  set(_properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suite_properties.txt)
  set(_ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(WRITE ${_properties_file} "${_properties}\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND Python3::Interpreter ${ZK_TEST_SUITES_SCRIPT} $<TARGET_FILE:${target}> ${_ctest_file}
            ${ARG_WORKING_DIRECTORY} ${_properties_file} ${_launcher}
    BYPRODUCTS ${_ctest_file}
    VERBATIM)
  # The list is made after each link, so a change of the script relinks.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZK_TEST_SUITES_SCRIPT})
  # A program not built yet shows as one entry that cannot run.
  set(_include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${_include_file}
       "if(EXISTS \"${_ctest_file}\")\n  include(\"${_ctest_file}\")\n"
       "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include_file})
endfunction()
