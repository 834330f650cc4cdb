# The game's own code and the program.
add_library(mw_game STATIC ${MW_GAME_SOURCES})
target_include_directories(mw_game PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_game PUBLIC mw_platform mw_assets)

add_executable(mosswarden ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(mosswarden PRIVATE mw_game mw_platform_sdl)
set_target_properties(mosswarden PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MW_DATA_DIR})
# One version number, the project's, for the program, the manual page and the metainfo.
target_compile_definitions(mosswarden PRIVATE MW_VERSION="${PROJECT_VERSION}")

# The headless program: the same program on the backend without devices, with no SDL at all. It
# runs everything but the real window (--headless, --script, --replay --headless, --contact-sheet);
# the golden runs play on it as on the full program (golden_runs_headless).
add_executable(mosswarden-headless ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(mosswarden-headless PRIVATE mw_game mw_platform_null)
set_target_properties(mosswarden-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MW_DATA_DIR})
target_compile_definitions(mosswarden-headless PRIVATE MW_VERSION="${PROJECT_VERSION}")
