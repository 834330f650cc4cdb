# Every source file of the game, by library: listed here once, for the desktop build
# (cmake/platform.cmake, assets.cmake, game.cmake, fuzz.cmake) and the browser build (web.cmake).

# The platform layer without SDL.
set(MW_PLATFORM_SOURCES
  src/platform/bitmap_reader.cpp
  src/platform/command_line.cpp
  src/platform/errors.cpp
  src/platform/files.cpp
  src/platform/fit_scale.cpp
  src/platform/gdi.cpp
  src/platform/glyph_atlas.cpp
  src/platform/headless.cpp
  src/platform/midi_file.cpp
  src/platform/music_base.cpp
  src/platform/journal.cpp
  src/platform/pictures.cpp
  src/platform/player_input.cpp
  src/platform/sound_buffers.cpp
  src/platform/replay.cpp
  src/platform/settings.cpp
  src/platform/surface.cpp
  src/platform/text.cpp
  src/platform/window.cpp)
list(TRANSFORM MW_PLATFORM_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The desktop's adapters on SDL, SDL_ttf, SDL_mixer, SDL_image and FluidSynth.
set(MW_PLATFORM_SDL_SOURCES
  src/platform/bitmap_files.cpp
  src/platform/glyph_atlas_build.cpp
  src/platform/music.cpp
  src/platform/sdl_window.cpp
  src/platform/sound_device.cpp)
list(TRANSFORM MW_PLATFORM_SDL_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The browser's adapters in their place.
set(MW_PLATFORM_WEB_SOURCES
  src/platform/web/web_canvas.cpp
  src/platform/web/web_music.cpp
  src/platform/web/web_pictures.cpp
  src/platform/web/web_sound.cpp
  src/platform/web/web_text.cpp
  src/platform/web/web_window.cpp)
list(TRANSFORM MW_PLATFORM_WEB_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The compiled-in pictures.
set(MW_ASSET_SOURCES
  src/assets/hero.cpp
  src/assets/paint.cpp
  src/assets/people.cpp
  src/assets/status.cpp
  src/assets/tiles.cpp
  src/assets/weapons.cpp)
list(TRANSFORM MW_ASSET_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The game.
set(MW_GAME_SOURCES
  src/game/common.cpp
  src/game/drawing_hold.cpp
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
  src/screens/inventory.cpp
  src/screens/overlays.cpp
  src/screens/status.cpp
  src/screens/title.cpp
  src/sound/sound.cpp)
list(TRANSFORM MW_GAME_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
