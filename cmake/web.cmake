# The browser build, configured with emcmake (scripts/web): the game's code, the platform layer
# without SDL, and the browser's backend (src/platform/web, web/page.js), linked into
# mosswarden.js / .wasm with the game's files packed into mosswarden.data; the page's files (web/,
# the desktop's icon, a service worker naming this build) gathered into page/, the folder to publish. The data files, the font's
# glyph atlas and the rendered tune come from a desktop build folder (MW_WEB_DATA, its web_data
# target), because their generators and SDL_ttf and FluidSynth run on the desktop.
set(MW_WEB_DATA "" CACHE PATH "A desktop build folder whose web_data target has been built")
if(NOT EXISTS "${MW_WEB_DATA}/web/MossWarden.atlas" OR NOT EXISTS "${MW_WEB_DATA}/web/IncunE.ogg")
  message(FATAL_ERROR "MW_WEB_DATA must name a desktop build folder with web_data built "
                      "(cmake --build DIR --target web_data); got '${MW_WEB_DATA}'")
endif()

# The game's code and its pictures, the platform layer's files that need no SDL, and the browser's
# adapters in place of the desktop's.
set(MW_WEB_GAME_SOURCES ${MW_ASSET_SOURCES} ${MW_GAME_SOURCES})
set(MW_WEB_PLATFORM_SOURCES ${MW_PLATFORM_SOURCES} ${MW_PLATFORM_WEB_SOURCES})
# None of them may reach SDL: emscripten's own SDL headers would compile, into the wrong thing.
foreach(f ${MW_WEB_PLATFORM_SOURCES} ${CMAKE_SOURCE_DIR}/src/app/web_main.cpp)
  file(STRINGS ${f} sdl REGEX "#[ \t]*include[ \t]*[<\"]SDL")
  if(sdl)
    message(FATAL_ERROR "${f} includes SDL, which the browser build does not have")
  endif()
endforeach()

set(MW_WEB_GENERATED ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${MW_WEB_GENERATED}/glyph_atlas_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MW_WEB_GENERATED}
  COMMAND ${CMAKE_COMMAND} -DIN=${MW_WEB_DATA}/web/MossWarden.atlas -DOUT=${MW_WEB_GENERATED}/glyph_atlas_data.cpp
          -DNAME=kGlyphAtlas -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${MW_WEB_DATA}/web/MossWarden.atlas ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding the glyph atlas")

# The packed files: the game's data under /data, the scripted runs under /scripts.
set(MW_WEB_PACK ${CMAKE_BINARY_DIR}/pack)
set(MW_WEB_DATA_FILES DemoMap.map MossWarden.tiles Title.bmp IncunE.mid Sounds/button.wav Sounds/Ding2.wav
    Sounds/Hit3.wav Sounds/Bow3.wav Sounds/Wiff1.wav Sounds/OOH1.wav)
set(MW_WEB_STAGED)
foreach(f ${MW_WEB_DATA_FILES})
  list(APPEND MW_WEB_STAGED ${MW_WEB_PACK}/data/${f})
  add_custom_command(OUTPUT ${MW_WEB_PACK}/data/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${MW_WEB_DATA}/${f} ${MW_WEB_PACK}/data/${f}
    DEPENDS ${MW_WEB_DATA}/${f})
endforeach()
foreach(f IncunE.ogg IncunE.len)
  list(APPEND MW_WEB_STAGED ${MW_WEB_PACK}/data/${f})
  add_custom_command(OUTPUT ${MW_WEB_PACK}/data/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${MW_WEB_DATA}/web/${f} ${MW_WEB_PACK}/data/${f}
    DEPENDS ${MW_WEB_DATA}/web/${f})
endforeach()
set(MW_WEB_SCRIPTS fight overlays tour walk)
list(TRANSFORM MW_WEB_SCRIPTS PREPEND ${CMAKE_SOURCE_DIR}/tests/scripts/)
list(TRANSFORM MW_WEB_SCRIPTS APPEND .txt)
foreach(f ${MW_WEB_SCRIPTS})
  get_filename_component(n ${f} NAME)
  list(APPEND MW_WEB_STAGED ${MW_WEB_PACK}/scripts/${n})
  add_custom_command(OUTPUT ${MW_WEB_PACK}/scripts/${n}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${MW_WEB_PACK}/scripts/${n} DEPENDS ${f})
endforeach()
add_custom_target(mw_web_pack DEPENDS ${MW_WEB_STAGED})

add_executable(mosswarden ${CMAKE_SOURCE_DIR}/src/app/web_main.cpp ${MW_WEB_GAME_SOURCES}
               ${MW_WEB_PLATFORM_SOURCES} ${MW_WEB_GENERATED}/glyph_atlas_data.cpp)
target_include_directories(mosswarden PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(mosswarden mw_web_pack)
target_compile_options(mosswarden PRIVATE -fexceptions -include ${CMAKE_SOURCE_DIR}/src/platform/web/compat.h)
target_link_options(mosswarden PRIVATE
  -fexceptions -sDYNAMIC_EXECUTION=0 -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sEXIT_RUNTIME=0 "-sEXPORTED_RUNTIME_METHODS=[FS,UTF8ToString]" "-sEXPORTED_FUNCTIONS=[_main,_mw_state,_malloc,_free]"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/page.js"
  "SHELL:--preload-file ${MW_WEB_PACK}/data@/data" "SHELL:--preload-file ${MW_WEB_PACK}/scripts@/scripts")
set_target_properties(mosswarden PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/page.js;${MW_WEB_STAGED}")

# The page: only the files a web server publishes (nothing of the build's own), in page/.
set(MW_WEB_PAGE_FILES index.html page.css boot.js mosswarden.webmanifest sw.js)
list(TRANSFORM MW_WEB_PAGE_FILES PREPEND ${CMAKE_SOURCE_DIR}/web/ OUTPUT_VARIABLE MW_WEB_PAGE_SOURCES)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/page/sw.js
  COMMAND ${CMAKE_COMMAND} -DWEB=${CMAKE_SOURCE_DIR}/web -DBIN=${CMAKE_BINARY_DIR} -DICONS=${MW_WEB_DATA}/icons
          -DOUT=${CMAKE_BINARY_DIR}/page -P ${CMAKE_SOURCE_DIR}/cmake/web-page.cmake
  DEPENDS mosswarden ${MW_WEB_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/web-page.cmake
          ${MW_WEB_DATA}/icons/48x48/apps/mosswarden.png
  COMMENT "Gathering the page's files")
add_custom_target(mw_web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/page/sw.js)
