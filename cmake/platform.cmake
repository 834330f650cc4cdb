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
# Two libraries. mw_platform holds what needs no SDL: errors, files and the item reader, surfaces,
# the drawing table, pictures and the bitmap reader, the glyph atlas, the window's base and the
# headless backend, player input, the command line. It is all that the game's code links, so a
# game source that includes SDL does not compile (the sdl_boundary test proves it).
# mw_platform_sdl holds the desktop's adapters on SDL, SDL_mixer, FluidSynth and libpng: the real
# window, the sound device, the music player, the bitmap and PNG files, the text (the glyph atlas
# rendered through SDL_ttf at build time, compiled in). It is an object library linked into each
# program, SDL privately; the browser build puts its own adapters in their place (cmake/web.cmake).
add_library(mw_platform STATIC ${MW_PLATFORM_SOURCES})
target_include_directories(mw_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mw_platform PUBLIC Threads::Threads)

# The window asks the X server whether a window manager runs (full screen differs with one).
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
add_library(mw_platform_sdl OBJECT ${MW_PLATFORM_SDL_SOURCES} ${CMAKE_BINARY_DIR}/generated/glyph_atlas_data.cpp)
# SDL_mixer and FluidSynth are loaded when the game opens its audio (platform/sdl/audio_libs.cpp):
# their headers only, so that a run with --mute never loads their 60-odd libraries. SDL_image and
# SDL_ttf are not linked at all (their PNG writer and renderer are replaced, byte for byte).
target_link_libraries(mw_platform_sdl PUBLIC mw_platform
                      PRIVATE SDL2::SDL2 PNG::PNG X11::X11 ${CMAKE_DL_LIBS})
target_include_directories(mw_platform_sdl SYSTEM PRIVATE
                           $<TARGET_PROPERTY:SDL2_mixer::SDL2_mixer,INTERFACE_INCLUDE_DIRECTORIES>
                           $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_INCLUDE_DIRECTORIES>)

# mw_platform_null: the backend without devices, in place of mw_platform_sdl for the programs that
# need no device (the headless program, most tests). Its PNG files go through libpng as SDL2_image
# writes them; its text is the glyph atlas rendered through SDL_ttf at build time (make_font_atlas,
# cmake/data-web.cmake) and compiled in, as the browser's is.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/glyph_atlas_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_BINARY_DIR}/web/MossWarden.atlas
          -DOUT=${CMAKE_BINARY_DIR}/generated/glyph_atlas_data.cpp -DNAME=kGlyphAtlas
          -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/web/MossWarden.atlas ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding the glyph atlas")
add_library(mw_platform_null OBJECT ${MW_PLATFORM_NULL_SOURCES} ${CMAKE_BINARY_DIR}/generated/glyph_atlas_data.cpp)
target_link_libraries(mw_platform_null PUBLIC mw_platform PRIVATE PNG::PNG)

# mw_font_build renders the glyph atlas from the embedded font through SDL_ttf: for the tool that
# makes the atlas at build time (make_font_atlas) and the test that holds it to SDL_ttf's pixels.
add_library(mw_font_build OBJECT ${CMAKE_SOURCE_DIR}/src/platform/sdl/glyph_atlas_build.cpp
                                 ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
target_link_libraries(mw_font_build PUBLIC mw_platform SDL2::SDL2 SDL2_ttf::SDL2_ttf)

# The full screen's fit mixes rows in loops that GCC vectorizes and unrolls fully only at O3 (O2
# leaves them scalar or half as fast: 4.8 ms for a whole 1440x1080 picture against 1.7 ms).
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/fit_scale.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-O3>")
