# Unit and end-to-end tests: one executable per tests/*_test.cpp, run through CTest.

file(GLOB MW_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
add_library(mw_testsupport INTERFACE)
target_compile_definitions(mw_testsupport INTERFACE
  MW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MW_DATA_DIR="${MW_DATA_DIR}"
  MW_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
target_include_directories(mw_testsupport INTERFACE ${CMAKE_SOURCE_DIR}/tests)
foreach(src ${MW_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  if(NOT TARGET ${name})
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE mw_game mw_testsupport GTest::gtest_main GTest::gmock)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy")
  endif()
endforeach()

# Golden runs: the scripted runs' state dumps, screenshot hashes, boxes and exit statuses, compared
# with the committed ones (MW_UPDATE_GOLDEN=1 tests/golden/run build/mosswarden rewrites them).
add_test(NAME golden_runs COMMAND bash ${CMAKE_SOURCE_DIR}/tests/golden/run ${MW_DATA_DIR}/mosswarden)
set_tests_properties(golden_runs PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy")
