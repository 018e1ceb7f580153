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
  add_library(${M_NAME} STATIC ${srcs})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
endfunction()

# tarvelon_demo_program(<target>): put an executable into the demo folder.
function(tarvelon_demo_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DEMO_DIR})
endfunction()

# tarvelon_tests(NAME <target> LABEL <unit|gl|e2e> [DEPS <targets...>] [SOURCES <files...>])
# One GoogleTest executable; without SOURCES, every .cpp in the calling folder.
# Tests labelled gl or e2e run on a private X server of their own.
function(tarvelon_tests)
  cmake_parse_arguments(T "" "NAME;LABEL" "DEPS;SOURCES" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} test_support GTest::gtest GTest::gtest_main)
  if(T_LABEL STREQUAL "unit")
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 60)
  else()
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/with-display)
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT 300 DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
