# The 64-bit Windows build, cross-compiled with MinGW-w64 (scripts/windows): the game's code, the
# platform layer and the SDL window, with the Windows parts beside the desktop's (src/platform/win:
# the known folders, the console's close, paths in UTF-8; the tune from its Ogg rendering, PNGs
# through libpng). The data files, the font's glyph atlas and the rendered tune come from a desktop
# build folder (MW_WINDOWS_DATA, its web_data target), as the browser build takes them.
set(MW_WINDOWS_DATA "" CACHE PATH "A desktop build folder whose web_data target has been built")
if(NOT EXISTS "${MW_WINDOWS_DATA}/web/MossWarden.atlas" OR NOT EXISTS "${MW_WINDOWS_DATA}/web/IncunE.ogg")
  message(FATAL_ERROR "MW_WINDOWS_DATA must name a desktop build folder with web_data built "
                      "(cmake --build DIR --target web_data); got '${MW_WINDOWS_DATA}'")
endif()
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)

set(MW_WIN_GENERATED ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${MW_WIN_GENERATED}/glyph_atlas_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MW_WIN_GENERATED}
  COMMAND ${CMAKE_COMMAND} -DIN=${MW_WINDOWS_DATA}/web/MossWarden.atlas -DOUT=${MW_WIN_GENERATED}/glyph_atlas_data.cpp
          -DNAME=kGlyphAtlas -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${MW_WINDOWS_DATA}/web/MossWarden.atlas ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding the glyph atlas")

# Every source compiles with the POSIX names the platform layer uses in their Windows form.
set(MW_WIN_COMPAT -include ${CMAKE_SOURCE_DIR}/src/platform/win/compat.h)
add_compile_options(${MW_WIN_COMPAT})
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

add_library(mw_platform STATIC ${MW_PLATFORM_SOURCES} ${MW_PLATFORM_WIN_SOURCES})
target_include_directories(mw_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_platform PUBLIC Threads::Threads shell32 ole32 uuid)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/fit_scale.cpp PROPERTIES COMPILE_OPTIONS -O3)

add_library(mw_platform_sdl OBJECT ${MW_PLATFORM_SDL_WIN_SOURCES} ${MW_WIN_GENERATED}/glyph_atlas_data.cpp)
target_link_libraries(mw_platform_sdl PUBLIC mw_platform PRIVATE SDL2::SDL2 SDL2_mixer::SDL2_mixer PNG::PNG)

add_library(mw_assets STATIC ${MW_ASSET_SOURCES})
target_include_directories(mw_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
add_library(mw_game STATIC ${MW_GAME_SOURCES})
target_include_directories(mw_game PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_game PUBLIC mw_platform mw_assets)

# The game's icon (painted by the desktop build) and its manifest: the UTF-8 code page for every
# narrow file name, DPI awareness, the common controls of the message boxes.
set(MW_WIN_ICON_PNG ${MW_WINDOWS_DATA}/icons/256x256/apps/mosswarden.png)
set(MW_WIN_ICON ${CMAKE_BINARY_DIR}/mosswarden.ico)
add_custom_command(OUTPUT ${MW_WIN_ICON}
  COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/windows-icon.sh ${MW_WIN_ICON} ${MW_WINDOWS_DATA}/icons/48x48/apps/mosswarden.png
          ${MW_WINDOWS_DATA}/icons/128x128/apps/mosswarden.png ${MW_WIN_ICON_PNG}
  DEPENDS ${MW_WIN_ICON_PNG} ${CMAKE_SOURCE_DIR}/cmake/windows-icon.sh)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/mosswarden.rc.in ${CMAKE_BINARY_DIR}/mosswarden.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/mosswarden.rc PROPERTIES
  OBJECT_DEPENDS "${MW_WIN_ICON};${CMAKE_SOURCE_DIR}/data/windows/mosswarden.manifest")

# The players' program has no console window (-mwindows); mosswarden-console.exe is the same
# program for the tests, which read its output through Wine. Linked statically: no MinGW DLLs.
foreach(exe mosswarden mosswarden-console)
  add_executable(${exe} ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${CMAKE_BINARY_DIR}/mosswarden.rc)
  target_link_libraries(${exe} PRIVATE mw_game mw_platform_sdl)
  target_compile_definitions(${exe} PRIVATE MW_VERSION="${PROJECT_VERSION}")
  target_link_options(${exe} PRIVATE -static -Wl,--no-insert-timestamp)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/game)
endforeach()
target_link_options(mosswarden PRIVATE -mwindows)
target_link_options(mosswarden-console PRIVATE -mconsole)

# The game's folder as the zip holds it: the program, the two DLLs, the data files, the rendered tune.
set(MW_WIN_GAME ${CMAKE_BINARY_DIR}/game)
set(MW_WIN_DATA_FILES DemoMap.map MossWarden.tiles Title.bmp IncunE.mid Sounds/button.wav Sounds/Ding2.wav
    Sounds/Hit3.wav Sounds/Bow3.wav Sounds/Wiff1.wav Sounds/OOH1.wav)
set(MW_WIN_STAGED)
foreach(f ${MW_WIN_DATA_FILES})
  list(APPEND MW_WIN_STAGED ${MW_WIN_GAME}/${f})
  add_custom_command(OUTPUT ${MW_WIN_GAME}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${MW_WINDOWS_DATA}/${f} ${MW_WIN_GAME}/${f} DEPENDS ${MW_WINDOWS_DATA}/${f})
endforeach()
list(APPEND MW_WIN_STAGED ${MW_WIN_GAME}/IncunE.ogg)
add_custom_command(OUTPUT ${MW_WIN_GAME}/IncunE.ogg
  COMMAND ${CMAKE_COMMAND} -E copy ${MW_WINDOWS_DATA}/web/IncunE.ogg ${MW_WIN_GAME}/IncunE.ogg
  DEPENDS ${MW_WINDOWS_DATA}/web/IncunE.ogg)
foreach(dll SDL2 SDL2_mixer)
  list(APPEND MW_WIN_STAGED ${MW_WIN_GAME}/${dll}.dll)
  add_custom_command(OUTPUT ${MW_WIN_GAME}/${dll}.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${MW_WINDOWS_PREFIX}/bin/${dll}.dll ${MW_WIN_GAME}/${dll}.dll
    DEPENDS ${MW_WINDOWS_PREFIX}/bin/${dll}.dll)
endforeach()
add_custom_target(mw_win_game ALL DEPENDS ${MW_WIN_STAGED})

# The unit tests that run on Windows, with GoogleTest built from Debian's sources
# (/usr/src/googletest), found and run by CTest through Wine (tests/windows/run sets
# CMAKE_CROSSCOMPILING_EMULATOR and Wine's private prefix). The other test files start the program
# as a child (fork, execve, waitpid in tests/test_helpers.h) or use resource limits and FIFOs,
# which have no Windows form here: they stay Linux's.
option(MW_WINDOWS_TESTS "Build the unit tests that run on Windows" OFF)
if(MW_WINDOWS_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  enable_testing()
  include(GoogleTest)
  add_library(mw_testsupport INTERFACE)
  target_compile_definitions(mw_testsupport INTERFACE
    # The game's folder as Wine names it (its drive Z: is the Unix root).
    MW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MW_DATA_DIR="Z:${MW_WIN_GAME}"
    MW_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures" MW_VERSION="${PROJECT_VERSION}")
  target_include_directories(mw_testsupport INTERFACE ${CMAKE_SOURCE_DIR}/tests)
  set(MW_WINDOWS_UNIT_TESTS command_line_test core_test display_test fit_scale_test numbers_test screens_test
      status_test)
  foreach(name ${MW_WINDOWS_UNIT_TESTS})
    add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/${name}.cpp)
    target_link_libraries(${name} PRIVATE mw_game mw_platform_sdl mw_testsupport gtest_main gmock)
    target_link_options(${name} PRIVATE -static)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MW_WIN_GAME})
    gtest_discover_tests(${name} WORKING_DIRECTORY ${MW_WIN_GAME} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy")
  endforeach()
  add_custom_target(mw_win_tests DEPENDS ${MW_WINDOWS_UNIT_TESTS})
endif()
