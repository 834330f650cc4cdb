# Unit and end-to-end tests: one executable per file, each of its test cases registered with CTest on
# its own (gtest_discover_tests), so that ctest -j runs them in parallel and names the case that failed.
include(GoogleTest)

set(MW_TESTS
  actors_test close_stages_test command_line_test core_test display_test e2e_test failures_test files_test
  journal_test lifecycle_test platform_draw_test player_test screens_test settings_test soak_test sound_test
  status_test window_test world_test bitmap_reader_test glyph_atlas_test fit_scale_test numbers_test)

# Every test's time limit, a little above its longest honest run on a busy machine, so that a test
# that hangs fails within it instead of after CTest's default of 1500 s. The longest runs: the soak
# 5 s (45 s sanitized), every other test under 3 s in either build; the sanitized build gets three
# times the limits. (scripts/test and .ci/run give ctest --timeout for anything without its own.)
if(MW_SANITIZE)
  set(mw_timeout_scale 3)
else()
  set(mw_timeout_scale 1)
endif()
math(EXPR MW_TEST_TIMEOUT "15 * ${mw_timeout_scale}")
math(EXPR MW_SOAK_TIMEOUT "40 * ${mw_timeout_scale}")

add_library(mw_testsupport INTERFACE)
target_compile_definitions(mw_testsupport INTERFACE
  MW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MW_DATA_DIR="${MW_DATA_DIR}"
  MW_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures" MW_VERSION="${PROJECT_VERSION}")
target_include_directories(mw_testsupport INTERFACE ${CMAKE_SOURCE_DIR}/tests)

# The tests link the backend without devices (no SDL) but these: the sound device and the tune
# (the mixer, disk audio), the glyph atlas and the bitmap reader held to SDL_ttf and SDL_LoadBMP,
# the failure table's cases on the mixer and the program's disk audio. The pictures' adapters'
# own tests (MW_BOTH_TESTS) run on both backends; on SDL their cases are named sdl.*.
set(MW_SDL_TESTS sound_test glyph_atlas_test failures_test player_test bitmap_reader_test)
set(MW_BOTH_TESTS platform_draw_test display_test)
# The tests whose cases in MW_TIMED_SUITES measure the sound against the wall clock (a loop's restart,
# a tune heard within a time, the synthesiser never stalling the game).
set(MW_TIMED_TESTS sound_test player_test)
set(MW_TIMED_SUITES "SynthMusic.*:DiskAudio.*")
foreach(name ${MW_TESTS})
  if(name IN_LIST MW_SDL_TESTS)
    set(backends sdl)
  elseif(name IN_LIST MW_BOTH_TESTS)
    set(backends null sdl)
  else()
    set(backends null)
  endif()
  foreach(backend ${backends})
    set(exe ${name})
    set(prefix "")
    if(backend STREQUAL "sdl" AND name IN_LIST MW_BOTH_TESTS)
      set(exe ${name}_sdl)
      set(prefix "sdl.")
    endif()
    add_executable(${exe} ${CMAKE_SOURCE_DIR}/tests/${name}.cpp)
    if(backend STREQUAL "null")
      list(APPEND MW_NO_SDL_PROGRAMS ${exe})
    endif()
    target_link_libraries(${exe} PRIVATE mw_game mw_platform_${backend} mw_testsupport GTest::gtest_main GTest::gmock)
    # The end-to-end tests run the program and read the data files beside it.
    add_dependencies(${exe} mosswarden mosswarden-headless mw_world mw_title mw_sound_data)
    set(timeout ${MW_TEST_TIMEOUT})
    if(name STREQUAL "soak_test")
      set(timeout ${MW_SOAK_TIMEOUT})
    endif()
    if(name IN_LIST MW_TIMED_TESTS)
      # The suites that time the sound on the wall clock run alone, so that the suite's own
      # parallel load cannot push them past their limits.
      gtest_discover_tests(${exe} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}"
                           TEST_FILTER "-${MW_TIMED_SUITES}"
                           PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" TIMEOUT ${timeout})
      gtest_discover_tests(${exe} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}"
                           TEST_FILTER "${MW_TIMED_SUITES}"
                           PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" TIMEOUT ${timeout} RUN_SERIAL TRUE)
    else()
      gtest_discover_tests(${exe} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}"
                           PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" TIMEOUT ${timeout})
    endif()
  endforeach()
endforeach()

# The programs that must not link SDL, for scripts/check-no-sdl (CI): the headless program and every
# test on the backend without devices.
set(MW_NO_SDL_LIST "$<TARGET_FILE:mosswarden-headless>\n")
foreach(exe ${MW_NO_SDL_PROGRAMS})
  string(APPEND MW_NO_SDL_LIST "$<TARGET_FILE:${exe}>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/no-sdl-programs.txt CONTENT "${MW_NO_SDL_LIST}")

# These two hold the browser's bitmap reader and glyph atlas to what SDL and SDL_ttf give on the
# desktop, so they call SDL themselves.
target_link_libraries(bitmap_reader_test PRIVATE SDL2::SDL2)
target_link_libraries(glyph_atlas_test PRIVATE mw_font_build SDL2::SDL2 SDL2_ttf::SDL2_ttf)

# The pictures' own test needs only them (and the title picture that the build painted).
add_executable(assets_test ${CMAKE_SOURCE_DIR}/tests/assets_test.cpp)
target_link_libraries(assets_test PRIVATE mw_assets GTest::gtest_main)
target_compile_definitions(assets_test PRIVATE MW_TITLE_BMP="${MW_DATA_DIR}/Title.bmp")
add_dependencies(assets_test mw_title)
gtest_discover_tests(assets_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${MW_TEST_TIMEOUT})

# Golden runs: the scripted runs' state dumps, screenshot hashes, boxes and exit statuses, compared
# with the committed ones (MW_UPDATE_GOLDEN=1 tests/golden/run build/mosswarden rewrites them).
add_test(NAME golden_runs COMMAND bash ${CMAKE_SOURCE_DIR}/tests/golden/run ${MW_DATA_DIR}/mosswarden)
set_tests_properties(golden_runs PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" TIMEOUT ${MW_TEST_TIMEOUT})
# The same runs on the headless program (no SDL): its screenshots must be the desktop's very bytes.
add_test(NAME golden_runs_headless COMMAND bash ${CMAKE_SOURCE_DIR}/tests/golden/run ${MW_DATA_DIR}/mosswarden-headless)
# ... and so must its contact sheet (pictures written through SavePNG of a Picture, 1x and 4x).
add_test(NAME contact_sheet_headless
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/golden/same-contact-sheet ${MW_DATA_DIR}/mosswarden
                 ${MW_DATA_DIR}/mosswarden-headless)
set_tests_properties(golden_runs_headless PROPERTIES TIMEOUT ${MW_TEST_TIMEOUT})
set_tests_properties(contact_sheet_headless PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" TIMEOUT ${MW_TEST_TIMEOUT})

# The SDL boundary: a game source that includes SDL must not compile against what the game links
# (sdl_boundary_probe), while the same source without it does (sdl_boundary_control).
add_library(sdl_boundary_probe OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/boundary/includes_sdl.cpp)
target_link_libraries(sdl_boundary_probe PRIVATE mw_game)
add_library(sdl_boundary_control OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/boundary/game_only.cpp)
target_link_libraries(sdl_boundary_control PRIVATE mw_game)
add_test(NAME sdl_boundary_control COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target sdl_boundary_control)
add_test(NAME sdl_boundary COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target sdl_boundary_probe)
# Each compiles one small file (well under a second; the limit leaves room for a busy machine).
set_tests_properties(sdl_boundary PROPERTIES WILL_FAIL TRUE RUN_SERIAL TRUE DEPENDS sdl_boundary_control TIMEOUT 60)
set_tests_properties(sdl_boundary_control PROPERTIES RUN_SERIAL TRUE TIMEOUT 60)
