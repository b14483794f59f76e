# Library targets are made from the sources found in their folders, so adding a
# file needs no edit here, and adding a target is one ferrowisps_library line
# in src/CMakeLists.txt (and one ferrowisps_tests line in tests/CMakeLists.txt).
# A folder without sources, a link entry that names no target and a test
# executable for a library that does not exist stop the configuration: a
# misspelt name must never quietly drop code from the build.

set(FERROWISPS_WARNINGS -Wall -Wextra -Wno-unused-parameter)

include(${CMAKE_CURRENT_LIST_DIR}/FerrowispsUnity.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FerrowispsPch.cmake)

# Every link entry must name an existing target: one of ours defined above the
# caller (lowest first) or an imported one such as Qt6::Core.
function(ferrowisps_check_links owner)
  foreach(link IN LISTS ARGN)
    if(NOT TARGET ${link})
      message(FATAL_ERROR "${owner}: link entry '${link}' names no target. "
        "Libraries are defined lowest first in src/CMakeLists.txt; check the spelling and the order.")
    endif()
  endforeach()
endfunction()

# Globbed sources of `root`/<dir> for each dir; stops when a folder is missing
# or holds no .cpp file.
function(ferrowisps_collect_sources out owner root)
  set(sources)
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${root}/${dir})
      message(FATAL_ERROR "${owner}: folder '${root}/${dir}' does not exist")
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    set(cpp ${found})
    list(FILTER cpp INCLUDE REGEX "\\.cpp$")
    if(NOT cpp)
      message(FATAL_ERROR "${owner}: folder '${root}/${dir}' holds no .cpp source")
    endif()
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(ferrowisps_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  if(NOT ARG_DIRS)
    message(FATAL_ERROR "ferrowisps_library(${name}): no DIRS")
  endif()
  ferrowisps_collect_sources(sources "ferrowisps_library(${name})" ${PROJECT_SOURCE_DIR}/src ${ARG_DIRS})
  ferrowisps_check_links("ferrowisps_library(${name})" ${ARG_LINKS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${FERROWISPS_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  ferrowisps_precompile(${name})
  ferrowisps_unity_exclusions(${name})
  set_property(GLOBAL APPEND PROPERTY FERROWISPS_LIBRARIES ${name})
endfunction()

include(GoogleTest)

# One GoogleTest executable per library target, from tests/<dirs>.
# WIDGETS: the tests' main makes a QApplication (offscreen) instead of a
# QCoreApplication.
function(ferrowisps_tests name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DIRS;LINKS" ${ARGN})
  if(NOT ARG_DIRS OR NOT ARG_LINKS)
    message(FATAL_ERROR "ferrowisps_tests(${name}): needs DIRS and LINKS")
  endif()
  ferrowisps_collect_sources(sources "ferrowisps_tests(${name})" ${PROJECT_SOURCE_DIR}/tests ${ARG_DIRS})
  ferrowisps_check_links("ferrowisps_tests(${name})" ${ARG_LINKS})
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${FERROWISPS_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE ferrowisps_test_main_widgets ferrowisps_test_clone ${ARG_LINKS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ferrowisps_test_main ferrowisps_test_clone ${ARG_LINKS} GTest::gtest GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE FERROWISPS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  ferrowisps_precompile(${name} <gtest/gtest.h>)
  ferrowisps_unity_exclusions(${name})
  # Each test case is a CTest test of its own ("<executable>.<Suite>.<Case>"),
  # so a failure names it; the list is read when the tests run, not at build
  # time, so sanitizer builds need not start the executable to link it.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "FERROWISPS_TEST=1;QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endfunction()
