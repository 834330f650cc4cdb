# The game's own code and the program.
set(MW_GAME_SOURCES
  src/game/common.cpp
  src/core/gameloop.cpp
  src/core/keyboard.cpp
  src/core/lifecycle.cpp
  src/core/statedump.cpp
  src/display/contact_sheet.cpp
  src/display/display.cpp
  src/world/world.cpp
  src/actors/people.cpp
  src/actors/pickups.cpp
  src/actors/weapons.cpp
  src/screens/drawing.cpp
  src/screens/inventory.cpp
  src/screens/overlays.cpp
  src/screens/status.cpp
  src/screens/title.cpp
  src/sound/sound.cpp)
list(TRANSFORM MW_GAME_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(mw_game STATIC ${MW_GAME_SOURCES})
target_include_directories(mw_game PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_game PUBLIC mw_platform mw_assets)

add_executable(mosswarden ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(mosswarden PRIVATE mw_game)
set_target_properties(mosswarden PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MW_DATA_DIR})
# One version number, the project's, for the program, the manual page and the metainfo.
target_compile_definitions(mosswarden PRIVATE MW_VERSION="${PROJECT_VERSION}")
