# Benchmarks: mw_bench (Google Benchmark, bench/*.cpp but the preload) beside the game in the build
# folder's root, and libmw_present_log.so, preloaded into the SDL game to time its presents.
set(MW_BENCH_SOURCES
  bench/frame_bench.cpp
  bench/main.cpp
  bench/pace.cpp
  bench/play_scene.cpp
  bench/reader_bench.cpp
  bench/sound_bench.cpp
  bench/startup_bench.cpp)
list(TRANSFORM MW_BENCH_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_executable(mw_bench ${MW_BENCH_SOURCES})
target_link_libraries(mw_bench PRIVATE mw_game mw_platform_sdl benchmark::benchmark)
target_compile_definitions(mw_bench PRIVATE MW_DATA_DIR="${MW_DATA_DIR}")
set_target_properties(mw_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MW_DATA_DIR})
# The benchmarks read the real data files that the build writes beside the game.
add_dependencies(mw_bench mw_world mw_title mw_sound_data)

# A preloaded library cannot carry the sanitizers' runtime into an uninstrumented process.
if(NOT MW_SANITIZE)
  add_library(mw_present_log SHARED ${CMAKE_SOURCE_DIR}/bench/present_log.cpp)
  target_link_libraries(mw_present_log PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(mw_present_log PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${MW_DATA_DIR})
endif()
