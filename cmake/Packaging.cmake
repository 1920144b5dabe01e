# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it:
#
#   bin/vellox -> ../lib/vellox/vellox      a relative symbolic link
#   lib/vellox/vellox, lib/vellox/CSVFileView
#   bin/vellox-cli, bin/vellox-directory
#   share/applications/vellox.desktop
#   share/icons/hicolor/{scalable,256x256}/apps/vellox.{svg,png}
#   share/man/man1/{vellox,vellox-cli,vellox-directory}.1.gz
#   share/doc/vellox/{copyright,changelog.gz}
#
# The window and its viewer share a folder of the package's own: an export writes the viewer
# next to the program when it is missing there, so it must find it in place rather than try to
# write into a system folder such as /usr/bin. The command is a link to the program, not a copy:
# QCoreApplication::applicationDirPath() reads /proc/self/exe, which resolves the link, so the
# program started as /usr/bin/vellox still finds its own folder.
#
# The manual pages of vellox-cli and vellox-directory are made from their --help (help2man); the
# PNG icon is drawn from the SVG (rsvg-convert). Both happen in every build, so the tools are
# required unless VELLOX_PACKAGE_FILES is OFF (then the install leaves them out).

option(VELLOX_PACKAGE_FILES
  "Make the manual pages (help2man) and the PNG icon (rsvg-convert) that the install needs" ON)
set(VELLOX_INSTALL_PROGRAM_DIR "lib/vellox" CACHE STRING
  "Folder, under the install prefix, of vellox and the CSV viewer beside it")
set(VELLOX_PACKAGE_MAINTAINER "Vellox developers <vellox@example.org>" CACHE STRING
  "Maintainer of the Debian package: name <address>")

set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_generated "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_generated}")

# The newest changelog entry names the version; a release that forgets to add one fails here.
file(STRINGS "${_packaging}/changelog" _changelogTop LIMIT_COUNT 1)
if(NOT _changelogTop MATCHES "^vellox \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${_changelogTop}': add an entry for "
    "version ${PROJECT_VERSION} at its top")
endif()

# --- The programs -------------------------------------------------------------------------------

install(TARGETS vellox CSVFileView RUNTIME DESTINATION "${VELLOX_INSTALL_PROGRAM_DIR}")
install(TARGETS vellox-cli vellox-directory RUNTIME DESTINATION bin)
file(RELATIVE_PATH _linkTarget "/prefix/bin" "/prefix/${VELLOX_INSTALL_PROGRAM_DIR}/vellox")
file(CREATE_LINK "${_linkTarget}" "${_generated}/vellox" SYMBOLIC)
# install(FILES) copies a link as a link.
install(FILES "${_generated}/vellox" DESTINATION bin)

# --- Desktop entry, icons, documentation --------------------------------------------------------

install(FILES "${_packaging}/vellox.desktop" DESTINATION share/applications)
install(FILES "${_packaging}/vellox.svg" DESTINATION share/icons/hicolor/scalable/apps)

find_program(VELLOX_GZIP gzip REQUIRED)
configure_file("${_packaging}/changelog" "${_generated}/changelog" @ONLY)
configure_file("${_packaging}/vellox.1.in" "${_generated}/man/vellox.1" @ONLY)
# -n: no name or time stamp in the gzip header, so the same text gives the same file.
add_custom_command(
  OUTPUT "${_generated}/changelog.gz" "${_generated}/man/vellox.1.gz"
  COMMAND "${VELLOX_GZIP}" -9nkf "${_generated}/changelog" "${_generated}/man/vellox.1"
  DEPENDS "${_generated}/changelog" "${_generated}/man/vellox.1"
  COMMENT "Compressing the changelog and the manual page of vellox"
  VERBATIM)
add_custom_target(vellox_package_texts ALL
  DEPENDS "${_generated}/changelog.gz" "${_generated}/man/vellox.1.gz")
install(FILES "${_packaging}/copyright" "${_generated}/changelog.gz" DESTINATION share/doc/vellox)
install(FILES "${_generated}/man/vellox.1.gz" DESTINATION share/man/man1)

if(VELLOX_PACKAGE_FILES)
  include(${CMAKE_CURRENT_LIST_DIR}/VelloxManPage.cmake)
  vellox_man_page(TARGET vellox-cli INCLUDE "${_packaging}/vellox-cli.h2m" OUTPUT _cliPage)
  vellox_man_page(TARGET vellox-directory INCLUDE "${_packaging}/vellox-directory.h2m"
    OUTPUT _directoryPage)
  install(FILES "${_cliPage}" "${_directoryPage}" DESTINATION share/man/man1)

  find_program(VELLOX_RSVG_CONVERT rsvg-convert REQUIRED)
  add_custom_command(
    OUTPUT "${_generated}/vellox.png"
    COMMAND "${VELLOX_RSVG_CONVERT}" --width=256 --height=256 --output "${_generated}/vellox.png"
      "${_packaging}/vellox.svg"
    DEPENDS "${_packaging}/vellox.svg"
    COMMENT "Drawing the 256x256 icon from vellox.svg"
    VERBATIM)
  add_custom_target(vellox_icon ALL DEPENDS "${_generated}/vellox.png")
  install(FILES "${_generated}/vellox.png" DESTINATION share/icons/hicolor/256x256/apps)
endif()

# --- The Debian package -------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellox)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Vellox developers")
set(CPACK_PACKAGE_CONTACT "${VELLOX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect business-directory listings into CSV tables")
set(CPACK_PACKAGE_DESCRIPTION
  "Vellox pages through the search results of a business directory and keeps the
fields that its settings name for each listing: it shows them in a result
tree and exports them as a CSV table, which its own CSV viewer opens.
.
The package holds the desktop tool (vellox), the same collection from a
terminal (vellox-cli) and a substitute directory service on loopback
(vellox-directory) that lets the tool be tried out and tested anywhere.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Folders the package shares with the system (usr/bin, usr/share/man, ...) get the usual modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
