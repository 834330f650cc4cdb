# The demo world: make_world turns tools/world (layout and legend) into DemoMap.map and
# MossWarden.tiles beside the game; `world_png` paints the whole map into world.png.
set(MW_WORLD_DIR ${CMAKE_SOURCE_DIR}/tools/world)
set(MW_WORLD_SOURCES ${MW_WORLD_DIR}/layout.txt ${MW_WORLD_DIR}/legend.txt)

add_executable(make_world ${CMAKE_SOURCE_DIR}/tools/make_world.cpp)
target_link_libraries(make_world PRIVATE SDL2_image::SDL2_image SDL2::SDL2)
target_include_directories(make_world PRIVATE ${CMAKE_SOURCE_DIR}/src)

add_custom_command(
  OUTPUT ${MW_DATA_DIR}/DemoMap.map ${MW_DATA_DIR}/MossWarden.tiles
  COMMAND make_world ${MW_WORLD_DIR} ${MW_DATA_DIR}
  DEPENDS make_world ${MW_WORLD_SOURCES}
  COMMENT "Checking the demo world and writing DemoMap.map and MossWarden.tiles")
add_custom_target(mw_world ALL DEPENDS ${MW_DATA_DIR}/DemoMap.map ${MW_DATA_DIR}/MossWarden.tiles)

# Not part of ALL: the picture is for people (docs/world.png is a copy of it).
add_custom_target(world_png
  COMMAND make_world ${MW_WORLD_DIR} ${CMAKE_BINARY_DIR}/world-preview --png ${CMAKE_BINARY_DIR}/world.png
  DEPENDS make_world ${MW_WORLD_SOURCES}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/world.png
  COMMENT "Painting the demo world into world.png")
