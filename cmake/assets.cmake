# The compiled-in sprite pictures (mw_assets), the title picture generator and the art preview.
add_library(mw_assets STATIC ${MW_ASSET_SOURCES})
target_include_directories(mw_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)

# make_title writes Title.bmp beside the game; its scene reuses the enemy and hero pictures.
add_executable(make_title ${CMAKE_SOURCE_DIR}/tools/make_title.cpp)
target_link_libraries(make_title PRIVATE mw_assets SDL2_ttf::SDL2_ttf SDL2::SDL2)
target_compile_definitions(make_title PRIVATE MW_FONT_TTF="${MW_FONT_TTF}")
add_custom_command(
  OUTPUT ${MW_DATA_DIR}/Title.bmp
  COMMAND make_title ${MW_DATA_DIR}/Title.bmp
  DEPENDS make_title ${MW_FONT_TTF}
  COMMENT "Painting the title picture")
add_custom_target(mw_title ALL DEPENDS ${MW_DATA_DIR}/Title.bmp)

# preview_art OUTDIR: PNG sheets of every picture group, for looking at the art.
add_executable(preview_art ${CMAKE_SOURCE_DIR}/tools/preview_art.cpp)
target_link_libraries(preview_art PRIVATE mw_assets SDL2_image::SDL2_image SDL2::SDL2)
