# Installation under the prefix (program, tools, desktop entry, icons, metadata, man pages) and
# the packages CPack makes of it: a .deb for the system and a tarball for a user's own tree.
include(GNUInstallDirs)

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

set(programs mirkle-logscan mirkle-trim)
if(MIRKLE_BUILD_GUI)
  list(APPEND programs mirkle)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The tarball carries the libraries a desktop does not have (see BundleLibraries.cmake) in lib/
# beside bin/; the installed programs look there first. An RPATH rather than a RUNPATH, so that
# the libraries those need (ICU's data, abseil's own parts) are found there too. The .deb's
# programs lose it again (SystemPaths.cmake): they use the system's libraries alone.
set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
foreach(program IN LISTS programs)
  target_link_options(${program} PRIVATE "LINKER:--disable-new-dtags")
endforeach()

install(FILES ${packaging}/${MIRKLE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging}/${MIRKLE_APP_ID}.metainfo.xml
               ${generated}/${MIRKLE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${MIRKLE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the drawing itself, and pictures of the usual sizes made from it when rsvg-convert
# is there (the set-up installs it).
set(icon ${packaging}/icons/mirkle.svg)
install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${MIRKLE_APP_ID}.svg)
find_program(MIRKLE_RSVG_CONVERT rsvg-convert)
set(outputs "")
if(MIRKLE_RSVG_CONVERT)
  foreach(size 16 32 48 64 128 256 512)
    set(png ${generated}/icons/${size}x${size}/${MIRKLE_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
                       COMMAND ${MIRKLE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon}
                       DEPENDS ${icon} VERBATIM)
    list(APPEND outputs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# Man pages, compressed as Debian keeps them.
foreach(page mirkle-logscan mirkle-trim)
  configure_file(${packaging}/man/${page}.1 ${generated}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${generated}/man/${page}.1.gz
                     COMMAND gzip -9nf -k ${generated}/man/${page}.1
                     DEPENDS ${packaging}/man/${page}.1 VERBATIM)
  list(APPEND outputs ${generated}/man/${page}.1.gz)
  install(FILES ${generated}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(mirkle_packaging_files ALL DEPENDS ${outputs})

set(CPACK_PACKAGE_NAME mirkle)
set(CPACK_PACKAGE_VENDOR "The mirkle developers")
set(CPACK_PACKAGE_CONTACT "The mirkle developers <mirkle@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop companion for Hearthstone Battlegrounds")
set(CPACK_PACKAGE_DESCRIPTION
    "Lists every current Battlegrounds minion, tavern spell and hero with art, filters and\n"
    "search, shows a catalogue of recommended comps, and turns the user's own matches, read\n"
    "from the game's log files, into statistics. Everything stays on the computer.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries the binaries link: the faces mirkle draws with, found through fontconfig.
# libcurl is opened at run time, so shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, fontconfig, fonts-noto-cjk, fonts-noto-core, fonts-dejavu-core")
# Links open in the browser through xdg-open. The file choosers are the desktop's: a portal
# backend, else zenity or kdialog (mirkle's own chooser stands in where none is installed).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, xdg-desktop-portal-gtk | xdg-desktop-portal-kde | xdg-desktop-portal-gnome | zenity | kdialog")
# The tarball and its top folder (the .deb takes Debian's own name above).
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-amd64)
# The tarball's marker, which tells the updater the tree is one it may replace.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake)
set(CPACK_MIRKLE_MARKER_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/ReleaseMarker.cmake)
set(CPACK_MIRKLE_BUNDLE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/BundleLibraries.cmake)
set(CPACK_MIRKLE_SYSTEM_PATHS_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/SystemPaths.cmake)
set(CPACK_MIRKLE_LIBDIR ${CMAKE_INSTALL_LIBDIR})
include(CPack)
