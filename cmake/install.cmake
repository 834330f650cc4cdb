# Installation: the program in bin, its data files in share/mosswarden (the installed game's program
# folder), the desktop entry, the AppStream metainfo, the icon (painted by make_icon) and the man page.
include(GNUInstallDirs)

# The manual page and the metainfo carry the project's version.
# The desktop entry starts the program by its full installed path.
configure_file(${CMAKE_SOURCE_DIR}/data/mosswarden.desktop.in ${CMAKE_BINARY_DIR}/applications/mosswarden.desktop @ONLY)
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
install(FILES ${CMAKE_BINARY_DIR}/applications/mosswarden.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/metainfo/io.github.mosswarden.MossWarden.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${MW_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual page and the changelog go in compressed, as Debian keeps them; the copyright file
# carries both licences.
find_program(MW_GZIP gzip REQUIRED)
set(MW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/mosswarden)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/mosswarden.6.gz ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${MW_GZIP} -n -9 -c ${CMAKE_BINARY_DIR}/man/mosswarden.6 > ${CMAKE_BINARY_DIR}/man/mosswarden.6.gz
  COMMAND ${MW_GZIP} -n -9 -c ${CMAKE_SOURCE_DIR}/data/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/man/mosswarden.6 ${CMAKE_SOURCE_DIR}/data/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(mw_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/man/mosswarden.6.gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE MW_LICENSE_TEXT)
file(READ ${CMAKE_SOURCE_DIR}/data/fonts/LICENSE MW_FONT_LICENSE_TEXT)
file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright
  "Moss Warden: the game's code and data\n\n${MW_LICENSE_TEXT}\n\nThe embedded font\n\n${MW_FONT_LICENSE_TEXT}")
install(FILES ${CMAKE_BINARY_DIR}/man/mosswarden.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${MW_DOC_DIR})

# The Debian package: `scripts/package` (cpack -G DEB in a release build installed under /usr).
set(CPACK_PACKAGE_NAME mosswarden)
set(CPACK_PACKAGE_VENDOR "The Moss Warden developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small action adventure seen from above")
set(CPACK_PACKAGE_DESCRIPTION "Walk the hero through a mossy world screen by screen, fight the
wandering eyeballs with a sword and a boomerang, and collect the keys, hearts,
gems, bombs and potions they drop. Full screen or in a window, with the
keyboard or a gamepad.")
set(CPACK_PACKAGE_CONTACT "The Moss Warden developers <mosswarden@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tune is played with this soundfont, read at run time.
# SDL_mixer and FluidSynth are loaded at run time, so the package names them itself.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, libsdl2-mixer-2.0-0, libfluidsynth3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
