# Warnings for our own code only; dependencies are built with their own flags.
set(TEROA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
# GCC reports std::variant members as maybe-uninitialized at -O2; the reports are false.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TEROA_WARNINGS -Wno-maybe-uninitialized)
endif()

# teroa_library(NAME [DIR dir] [DEPS ...]): a static library of the *.cpp files of one folder.
function(teroa_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${TEROA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# teroa_unit_tests(FOLDER LIBS ... [PROPERTIES ...]): one GoogleTest executable from the
# *_test.cpp files of a tests/ folder, labelled `unit`. Files named *_x11_test.cpp form a second
# executable labelled `x11`, run on a virtual X server.
function(teroa_unit_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB all_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  set(unit_tests "")
  set(x11_tests "")
  foreach(file ${all_tests})
    if(file MATCHES "_x11_test\\.cpp$")
      list(APPEND x11_tests "${file}")
    else()
      list(APPEND unit_tests "${file}")
    endif()
  endforeach()
  if(unit_tests)
    add_executable(test_${folder} ${unit_tests})
    target_compile_options(test_${folder} PRIVATE ${TEROA_WARNINGS})
    target_link_libraries(test_${folder} PRIVATE ${ARG_LIBS} teroa_test_support GTest::gmock GTest::gtest_main)
    gtest_discover_tests(test_${folder} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS unit ${ARG_PROPERTIES})
  endif()
  if(x11_tests)
    add_executable(test_${folder}_x11 ${x11_tests})
    target_compile_options(test_${folder}_x11 PRIVATE ${TEROA_WARNINGS})
    target_link_libraries(test_${folder}_x11 PRIVATE ${ARG_LIBS} teroa_test_support GTest::gmock GTest::gtest_main)
    gtest_discover_tests(test_${folder}_x11 DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS x11 RESOURCE_LOCK x_display ${ARG_PROPERTIES})
  endif()
endfunction()

# teroa_test_cost(TARGET TEST COST): the cost by which `ctest -j` orders TEST, one of the tests
# discovered in TARGET (see teroa_unit_tests), so that a test much longer than the others starts
# first and runs beside them instead of being the last to start. The tests are discovered when
# ctest runs, so the cost is set by a script that ctest reads after their list.
function(teroa_test_cost target test cost)
  string(MAKE_C_IDENTIFIER "${test}" id)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_cost_${id}.cmake")
  file(CONFIGURE OUTPUT "${script}" @ONLY CONTENT [==[
list(FIND @target@_TESTS [=[@test@]=] found)
if(NOT found EQUAL -1)
  set_tests_properties([=[@test@]=] PROPERTIES COST @cost@)
endif()
]==])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
