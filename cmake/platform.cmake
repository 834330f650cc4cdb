# The platform layer: the only code that includes SDL.
# The font is DejaVu Sans Bold, kept in data/fonts with its licence so that every build embeds
# the same file.
set(MW_FONT_TTF ${CMAKE_SOURCE_DIR}/data/fonts/DejaVuSans-Bold.ttf)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/font_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DIN=${MW_FONT_TTF} -DOUT=${CMAKE_BINARY_DIR}/generated/font_data.cpp
          -DNAME=kEmbeddedFont -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${MW_FONT_TTF} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding DejaVu Sans Bold")
set(MW_PLATFORM_SOURCES
  src/platform/command_line.cpp
  src/platform/errors.cpp
  src/platform/files.cpp
  src/platform/gdi.cpp
  src/platform/headless.cpp
  src/platform/journal.cpp
  src/platform/music.cpp
  src/platform/pictures.cpp
  src/platform/player_input.cpp
  src/platform/replay.cpp
  src/platform/sdl_window.cpp
  src/platform/sound_device.cpp
  src/platform/surface.cpp
  src/platform/text.cpp
  src/platform/window.cpp)
list(TRANSFORM MW_PLATFORM_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(mw_platform STATIC ${MW_PLATFORM_SOURCES} ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
target_include_directories(mw_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_platform PUBLIC SDL2::SDL2 SDL2_ttf::SDL2_ttf SDL2_mixer::SDL2_mixer
                      SDL2_image::SDL2_image PkgConfig::FLUIDSYNTH)
