# Data for the browser build, made by the desktop build (not part of ALL; `scripts/web` builds the
# target web_data): the font's glyph atlas and the tune rendered through FluidSynth, encoded as
# Ogg Vorbis, into the build folder's web/.
add_executable(make_font_atlas ${CMAKE_SOURCE_DIR}/tools/make_font_atlas.cpp)
target_link_libraries(make_font_atlas PRIVATE mw_platform mw_font_build)
add_executable(render_tune ${CMAKE_SOURCE_DIR}/tools/render_tune.cpp)
# The tool calls FluidSynth itself (the game loads it only when its audio opens).
target_link_libraries(render_tune PRIVATE mw_platform mw_platform_sdl PkgConfig::FLUIDSYNTH)
set_target_properties(make_font_atlas render_tune PROPERTIES EXCLUDE_FROM_ALL TRUE)

set(MW_WEB_DATA_DIR ${CMAKE_BINARY_DIR}/web)
find_program(MW_OGGENC oggenc)
add_custom_command(
  OUTPUT ${MW_WEB_DATA_DIR}/MossWarden.atlas
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MW_WEB_DATA_DIR}
  COMMAND make_font_atlas ${MW_WEB_DATA_DIR}/MossWarden.atlas
  DEPENDS make_font_atlas
  COMMENT "Rendering the font's glyph atlas")
add_custom_command(
  OUTPUT ${MW_WEB_DATA_DIR}/IncunE.ogg ${MW_WEB_DATA_DIR}/IncunE.len
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MW_WEB_DATA_DIR}
  COMMAND render_tune ${MW_DATA_DIR}/IncunE.mid ${MW_WEB_DATA_DIR}/IncunE.wav ${MW_WEB_DATA_DIR}/IncunE.len
  COMMAND ${MW_OGGENC} --quiet -q 0 -o ${MW_WEB_DATA_DIR}/IncunE.ogg ${MW_WEB_DATA_DIR}/IncunE.wav
  DEPENDS render_tune ${MW_DATA_DIR}/IncunE.mid
  COMMENT "Rendering the tune for the browser")
add_custom_target(web_data DEPENDS ${MW_WEB_DATA_DIR}/MossWarden.atlas ${MW_WEB_DATA_DIR}/IncunE.ogg
                                   mw_sound_data mw_world mw_title mw_icon)
