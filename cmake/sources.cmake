# Every source file of the game, by library: listed here once, for the desktop build
# (cmake/platform.cmake, assets.cmake, game.cmake, fuzz.cmake) and the browser build (web.cmake).

# Everything below the game that needs no SDL, room by room (HACKING.md's table says what each
# holds); one library, mw_platform.
set(MW_PLATFORM_SOURCES
  # src/runtime: the original runtime's emulation
  src/runtime/errors.cpp
  src/runtime/files.cpp
  src/runtime/gdi.cpp
  src/runtime/glyph_atlas.cpp
  src/runtime/paths.cpp
  src/runtime/pictures.cpp
  src/runtime/printable.cpp
  src/runtime/surface.cpp
  src/runtime/text.cpp
  # src/formats: file formats, no backend
  src/formats/bitmap_reader.cpp
  src/formats/midi_file.cpp
  # src/platform: the contract and what the backends share
  src/platform/fit_scale.cpp
  src/platform/geometry.cpp
  src/platform/journal.cpp
  src/platform/music_base.cpp
  src/platform/sound_buffers.cpp
  src/platform/platform.cpp
  # src/platform/headless: the headless backend
  src/platform/headless/headless.cpp
  # src/app: the program's own services
  src/app/command_line.cpp
  src/app/player_input.cpp
  src/app/replay.cpp
  src/app/settings.cpp)
list(TRANSFORM MW_PLATFORM_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The desktop's adapters on SDL, SDL_mixer, FluidSynth and libpng (the text from the glyph atlas
# compiled in).
set(MW_PLATFORM_SDL_SOURCES
  src/platform/png_files.cpp
  src/platform/sdl/bitmap_files.cpp
  src/platform/sdl/end_page.cpp
  src/platform/sdl/glyph_atlas_embedded.cpp
  src/platform/sdl/music.cpp
  src/platform/sdl/sdl_window.cpp
  src/platform/sdl/sound_device.cpp
  src/platform/sdl/audio_libs.cpp)
list(TRANSFORM MW_PLATFORM_SDL_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The backend without devices (no window, no sound): the headless program and the tests, fuzz
# targets and benchmarks that need no device link it instead, and no SDL.
set(MW_PLATFORM_NULL_SOURCES
  src/platform/null/null_backend.cpp
  src/platform/png_files.cpp
  src/platform/null/null_text.cpp)
list(TRANSFORM MW_PLATFORM_NULL_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The Windows build's: the system's services (src/platform/win, no SDL), and the SDL window with
# the tune from its Ogg rendering, PNGs through libpng and the glyph atlas compiled in, in place
# of FluidSynth, SDL_image and SDL_ttf.
set(MW_PLATFORM_WIN_SOURCES
  src/platform/win/win_services.cpp)
list(TRANSFORM MW_PLATFORM_WIN_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set(MW_PLATFORM_SDL_WIN_SOURCES
  src/platform/png_files.cpp
  src/platform/sdl/bitmap_files.cpp
  src/platform/sdl/audio_libs_win.cpp
  src/platform/sdl/glyph_atlas_embedded.cpp
  src/platform/sdl/sdl_window.cpp
  src/platform/sdl/sound_device.cpp
  src/platform/sdl/tune_ogg.cpp)
list(TRANSFORM MW_PLATFORM_SDL_WIN_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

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
