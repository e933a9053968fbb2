# Native build: the pure parts of the component, their tests, fuzzing and
# benchmarks. Windows-only code never builds here.
find_package(GTest REQUIRED)

if(EXISTS ${PROJECT_SOURCE_DIR}/pattern/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/pattern ${CMAKE_BINARY_DIR}/pattern)
  add_subdirectory(${PROJECT_SOURCE_DIR}/policy ${CMAKE_BINARY_DIR}/policy)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/qmtool ${CMAKE_BINARY_DIR}/tools/qmtool)

  add_executable(pattern_matcher_test
    ${PROJECT_SOURCE_DIR}/tests/pattern/PatternMatcherTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/MatchCommandTest.cpp)
  target_link_libraries(pattern_matcher_test PRIVATE qmtool_match GTest::gtest_main)
  add_test(NAME pattern_matcher_test COMMAND pattern_matcher_test)

  foreach(dir bench fuzz)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
    endif()
  endforeach()
endif()

# The local report receiver used by the demo and the end-to-end tests.
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/receiver/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/receiver ${CMAKE_BINARY_DIR}/receiver)
endif()
