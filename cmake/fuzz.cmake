# Fuzz targets for the files the game reads (fuzz/*_fuzz.cpp): libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, on a copy of the game's code built with coverage. Only with clang and
# -DMW_FUZZ=ON; `scripts/fuzz` configures, builds and runs them.
option(MW_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(MW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MW_FUZZ needs clang: CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMW_FUZZ=ON")
  endif()
  set(MW_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

  # The game, its pictures and the platform layer in one library instrumented for the fuzzer; the
  # normal mw_* libraries of this build stay as they are.
  set(MW_FUZZ_GAME_SOURCES ${MW_PLATFORM_SOURCES} ${MW_PLATFORM_SDL_SOURCES} ${MW_ASSET_SOURCES} ${MW_GAME_SOURCES})
  add_library(mw_fuzz_game STATIC ${MW_FUZZ_GAME_SOURCES} ${CMAKE_BINARY_DIR}/generated/glyph_atlas_data.cpp)
  target_include_directories(mw_fuzz_game PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(mw_fuzz_game PRIVATE -fsanitize=fuzzer-no-link ${MW_FUZZ_SANITIZERS}
    -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/coverage_ignore.txt)
  target_link_libraries(mw_fuzz_game PUBLIC SDL2::SDL2 SDL2_mixer::SDL2_mixer PNG::PNG PkgConfig::FLUIDSYNTH
                        X11::X11)

  # The same on the backend without devices, for the targets that open none: they link no SDL.
  add_library(mw_fuzz_game_null STATIC ${MW_PLATFORM_SOURCES} ${MW_PLATFORM_NULL_SOURCES} ${MW_ASSET_SOURCES}
                                       ${MW_GAME_SOURCES} ${CMAKE_BINARY_DIR}/generated/glyph_atlas_data.cpp)
  target_include_directories(mw_fuzz_game_null PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(mw_fuzz_game_null PRIVATE -fsanitize=fuzzer-no-link ${MW_FUZZ_SANITIZERS}
    -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/coverage_ignore.txt)
  target_link_libraries(mw_fuzz_game_null PUBLIC PNG::PNG Threads::Threads)

  # The bitmap target runs SDL's decoders, the sound target SDL's mixer; the others need no device.
  set(MW_FUZZ_SDL_TARGETS bitmap wav)
  set(MW_FUZZ_TARGETS)
  foreach(fuzz bitmap bitmap_reader glyph_atlas journal map midi script settings tileset wav)
    set(name ${fuzz}_fuzz)
    set(src ${CMAKE_SOURCE_DIR}/fuzz/${name}.cpp)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${MW_FUZZ_SANITIZERS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer ${MW_FUZZ_SANITIZERS})
    if(fuzz IN_LIST MW_FUZZ_SDL_TARGETS)
      target_link_libraries(${name} PRIVATE mw_fuzz_game)
    else()
      target_link_libraries(${name} PRIVATE mw_fuzz_game_null)
      string(APPEND MW_FUZZ_NO_SDL "$<TARGET_FILE:${name}>\n")
    endif()
    list(APPEND MW_FUZZ_TARGETS ${name})
  endforeach()
  add_custom_target(fuzz DEPENDS ${MW_FUZZ_TARGETS})
  # For scripts/check-no-sdl: the fuzz targets that must not link SDL.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/no-sdl-fuzz-targets.txt CONTENT "${MW_FUZZ_NO_SDL}")
endif()
