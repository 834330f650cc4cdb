# Sound data: builds the effect synthesizer and the tune compiler, and runs them so that every build
# leaves Sounds/*.wav and IncunE.mid in the data folder beside the game.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH MW_SOUND_ROOT)
add_executable(make_sounds ${MW_SOUND_ROOT}/tools/make_sounds.cpp)
target_include_directories(make_sounds PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_executable(make_tune ${MW_SOUND_ROOT}/tools/make_tune.cpp)
set(MW_TUNE_NOTES ${MW_SOUND_ROOT}/tools/tune/incune.tune)
target_compile_definitions(make_tune PRIVATE MW_TUNE_NOTES="${MW_TUNE_NOTES}")

set(MW_SOUND_FILES
  ${MW_DATA_DIR}/Sounds/button.wav
  ${MW_DATA_DIR}/Sounds/Ding2.wav
  ${MW_DATA_DIR}/Sounds/Hit3.wav
  ${MW_DATA_DIR}/Sounds/Bow3.wav
  ${MW_DATA_DIR}/Sounds/Wiff1.wav
  ${MW_DATA_DIR}/Sounds/OOH1.wav)

add_custom_command(
  OUTPUT ${MW_SOUND_FILES}
  COMMAND make_sounds ${MW_DATA_DIR}
  DEPENDS make_sounds
  COMMENT "Synthesizing the sound effects"
  VERBATIM)

add_custom_command(
  OUTPUT ${MW_DATA_DIR}/IncunE.mid
  COMMAND make_tune ${MW_DATA_DIR}/IncunE.mid ${MW_TUNE_NOTES}
  DEPENDS make_tune ${MW_TUNE_NOTES}
  COMMENT "Compiling the tune IncunE.mid"
  VERBATIM)

add_custom_target(mw_sound_data ALL DEPENDS ${MW_SOUND_FILES} ${MW_DATA_DIR}/IncunE.mid)
