# The game's own code and the program.
file(GLOB MW_GAME_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/core/*.cpp ${CMAKE_SOURCE_DIR}/src/display/*.cpp
  ${CMAKE_SOURCE_DIR}/src/world/*.cpp ${CMAKE_SOURCE_DIR}/src/actors/*.cpp
  ${CMAKE_SOURCE_DIR}/src/screens/*.cpp ${CMAKE_SOURCE_DIR}/src/sound/*.cpp)
add_library(mw_game STATIC ${MW_GAME_SOURCES})
target_include_directories(mw_game PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_game PUBLIC mw_platform mw_assets)

add_executable(mosswarden ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(mosswarden PRIVATE mw_game)
set_target_properties(mosswarden PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MW_DATA_DIR})
