# Installation: the program in bin, its data files in share/mosswarden (the installed game's program
# folder), the desktop entry, the AppStream metainfo, the icon (painted by make_icon) and the man page.
include(GNUInstallDirs)

# The manual page and the metainfo carry the project's version.
configure_file(${CMAKE_SOURCE_DIR}/data/mosswarden.6.in ${CMAKE_BINARY_DIR}/man/mosswarden.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/io.github.mosswarden.MossWarden.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/metainfo/io.github.mosswarden.MossWarden.metainfo.xml @ONLY)

set(MW_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(MW_ICON_SIZES 48 128 256)
set(MW_ICON_FILES)
foreach(size ${MW_ICON_SIZES})
  list(APPEND MW_ICON_FILES ${MW_ICON_DIR}/${size}x${size}/apps/mosswarden.png)
endforeach()

add_executable(make_icon ${CMAKE_SOURCE_DIR}/tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE mw_assets SDL2_image::SDL2_image SDL2::SDL2)
add_custom_command(
  OUTPUT ${MW_ICON_FILES}
  COMMAND make_icon ${MW_ICON_DIR}
  DEPENDS make_icon
  COMMENT "Painting the desktop icon"
  VERBATIM)
add_custom_target(mw_icon ALL DEPENDS ${MW_ICON_FILES})

install(TARGETS mosswarden RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
    ${MW_DATA_DIR}/DemoMap.map ${MW_DATA_DIR}/MossWarden.tiles ${MW_DATA_DIR}/Title.bmp
    ${MW_DATA_DIR}/IncunE.mid
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mosswarden)
install(DIRECTORY ${MW_DATA_DIR}/Sounds DESTINATION ${CMAKE_INSTALL_DATADIR}/mosswarden
  FILES_MATCHING PATTERN "*.wav")
install(FILES ${CMAKE_SOURCE_DIR}/data/mosswarden.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/metainfo/io.github.mosswarden.MossWarden.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${MW_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_BINARY_DIR}/man/mosswarden.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/data/fonts/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME FONT-LICENSE)
