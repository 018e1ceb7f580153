# Helpers shared by every folder's CMakeLists.

# tarvelon_module(NAME <target> [DEPS <targets...>] [DIRS <subfolders...>])
# A static library of every .cpp in the calling folder and the named subfolders.
function(tarvelon_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;DIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d ${M_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  if(srcs)
    add_library(${M_NAME} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${M_NAME} INTERFACE)  # header-only so far
    set(scope INTERFACE)
  endif()
  target_include_directories(${M_NAME} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${M_NAME} ${scope} ${M_DEPS})
endfunction()

# tarvelon_demo_program(<target>): put an executable into the demo folder.
function(tarvelon_demo_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DEMO_DIR})
endfunction()

# How long a test waits for one piece of evidence (a line, a window, a
# program's end) before it gives up: only a hang comes near it, however busy
# the machine is. tests/support hands it to the tests as patienceSeconds.
set(TARVELON_TEST_PATIENCE 300)

# tarvelon_tests(PREFIX <name> LABEL <unit|gl|e2e> [DEPS <targets...>]
#                [WAITS <test name> <count>...])
# One GoogleTest executable per *_test.cpp in the calling folder, named
# <prefix>_<file stem>, so one broken file does not stop the others building.
# Other .cpp files in the folder are linked into every one of them.
# Tests labelled gl or e2e run on a private Xvfb of their own.
# A test's limit in CTest stays above what its waits allow on a passing run,
# so that a slow machine gives a slow pass and a wait that gives up fails the
# test with what it saw, instead of CTest killing it: room for <count> waits
# of the patience one after another, and a minute and a half for the work
# between them. A wait is counted for each thing a busy machine makes slow that
# the test waits for in turn: a program's start-up, its frames, its end, a
# build (a wait that follows one already met, or a quick tool's run, is not).
# The count is 1 for unit tests and 3 for the others (start-up, frames, the
# end) unless WAITS gives a test its own, by its full name (Suite.Test). Each
# test is told its limit in TARVELON_TEST_LIMIT (testsupport::testLimitSeconds).
function(tarvelon_tests)
  cmake_parse_arguments(T "" "PREFIX;LABEL" "DEPS;WAITS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(shared ${all})
  if(tests)
    list(REMOVE_ITEM shared ${tests})
  endif()
  if(T_LABEL STREQUAL "unit")
    set(waits 1)
  else()
    set(waits 3)
  endif()
  math(EXPR limit "${waits} * ${TARVELON_TEST_PATIENCE} + 90")
  set(lists "")
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(target ${T_PREFIX}_${stem})
    add_executable(${target} ${test} ${shared})
    target_link_libraries(${target} PRIVATE ${T_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    set(properties LABELS ${T_LABEL} TIMEOUT ${limit} ENVIRONMENT TARVELON_TEST_LIMIT=${limit})
    if(T_LABEL STREQUAL "unit")
      gtest_discover_tests(${target} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
    else()
      set_target_properties(${target} PROPERTIES
        CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/with-xvfb)
      gtest_discover_tests(${target} PROPERTIES ${properties} DISCOVERY_TIMEOUT 120)
    endif()
    string(APPEND lists " ${target}_TESTS")
  endforeach()
  # The tests' names are known only once discovered, so their own limits are
  # set by a script CTest reads after the discovered tests are defined.
  if(T_WAITS)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${T_PREFIX}_limits.cmake")
    set(text "# Written by tarvelon_tests: the limits of the tests that wait more.\n")
    while(T_WAITS)
      list(POP_FRONT T_WAITS name count)
      math(EXPR own "${count} * ${TARVELON_TEST_PATIENCE} + 90")
      string(APPEND text "set(\"limit_${name}\" ${own})\n")
    endwhile()
    string(APPEND text "foreach(test IN LISTS${lists})\n"
      "  if(DEFINED \"limit_\${test}\")\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES TIMEOUT \${limit_\${test}}\n"
      "                         ENVIRONMENT TARVELON_TEST_LIMIT=\${limit_\${test}})\n"
      "  endif()\n"
      "endforeach()\n")
    file(CONFIGURE OUTPUT ${script} CONTENT "${text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
