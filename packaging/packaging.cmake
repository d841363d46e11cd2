# What a studio installs: the station, its launcher and set-up commands, icons, the 宋体 font
# alias, the template cif.ini, the staff guide; and the Debian package made of them with CPack
# (scripts/package.sh). The executable lives in /usr/lib/selvana: each station account runs its
# own copy from ~/selvana-station, beside that account's cif.ini and dat.ini (selvana-setup).
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

install(TARGETS selvana RUNTIME DESTINATION lib/selvana)
install(PROGRAMS ${packaging}/selvana-setup ${packaging}/selvana-station
  ${packaging}/selvana-session DESTINATION bin)
install(FILES ${packaging}/selvana.desktop DESTINATION share/applications)
# The station session a display manager offers: the station alone under a locked-down openbox.
install(FILES ${packaging}/session/selvana.desktop DESTINATION share/xsessions)
install(FILES ${packaging}/session/rc.xml ${packaging}/session/menu.xml
  DESTINATION share/selvana/session)
install(FILES ${packaging}/selvana.png DESTINATION share/icons/hicolor/256x256/apps)
install(FILES ${packaging}/selvana.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/fontconfig/65-selvana-songti.conf
  DESTINATION share/fontconfig/conf.avail)
file(CREATE_LINK /usr/share/fontconfig/conf.avail/65-selvana-songti.conf
  ${generated}/65-selvana-songti.conf SYMBOLIC)
install(FILES ${generated}/65-selvana-songti.conf DESTINATION /etc/fonts/conf.d)
install(FILES ${packaging}/cif.ini DESTINATION /etc/selvana)

# Compressed as Debian expects (no timestamps in the gzip header, so builds are reproducible).
function(install_gzipped source name destination)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${generated}/${name}.gz
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${generated}/${name}.gz DESTINATION ${destination})
endfunction()
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
install_gzipped(${generated}/changelog changelog share/doc/selvana)
install_gzipped(${packaging}/selvana-setup.1 selvana-setup.1 share/man/man1)
install_gzipped(${packaging}/selvana-station.1 selvana-station.1 share/man/man1)
install_gzipped(${packaging}/selvana-session.1 selvana-session.1 share/man/man1)
install(FILES ${packaging}/copyright DESTINATION share/doc/selvana)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/guide DESTINATION share/doc/selvana)

file(WRITE ${generated}/conffiles "/etc/selvana/cif.ini\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvana)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Selvana developers <selvana@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "photo-selection station for portrait studios
A customer sits at a full-screen station, pages through the photos of their
shoot and sorts the wanted ones into a project folder of the studio's photo
tree, behind a login with one station password.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The captions' Song face and its fontconfig alias; the window manager of the station session;
# python3-xdg, without which openbox's own session starts nothing from ~/.config/autostart (the
# entry of selvana-setup --autostart). xdg-open shows cif.ini when it is incomplete.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fontconfig, openbox, python3-xdg")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${packaging}/postinst ${packaging}/postrm ${generated}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
