# The platform layer: the only code that includes SDL.
set(MW_FONT_TTF /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/font_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DIN=${MW_FONT_TTF} -DOUT=${CMAKE_BINARY_DIR}/generated/font_data.cpp
          -DNAME=kEmbeddedFont -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${MW_FONT_TTF} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding DejaVu Sans Bold")
file(GLOB MW_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
add_library(mw_platform STATIC ${MW_PLATFORM_SOURCES} ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
target_include_directories(mw_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_platform PUBLIC SDL2::SDL2 SDL2_ttf::SDL2_ttf SDL2_mixer::SDL2_mixer
                      SDL2_image::SDL2_image PkgConfig::FLUIDSYNTH)
