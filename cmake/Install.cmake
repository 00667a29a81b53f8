# Installation (cmake --install build --prefix P) and the Debian packages
# (cpack -G DEB in the build folder: zentrik-cli and zentrik, installing to /usr).
include(GNUInstallDirs)

set(ZENTRIK_APP_ID org.telvane.Zentrik)
set(ZENTRIK_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data)

# Two components, one Debian package each: cli (zentrik-cli, its man page, no Qt)
# and window (the window program and what a desktop needs of it).
set(ZENTRIK_CLI_PACKAGE zentrik-cli)
set(ZENTRIK_WINDOW_PACKAGE zentrik)
set(ZENTRIK_DEBIAN_RELEASE 1)
set(ZENTRIK_HOMEPAGE https://telvane.org/zentrik/)
set(ZENTRIK_CONTACT "Telvane <zentrik@telvane.org>")

install(TARGETS zentrik-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
# Shell completions, where bash-completion, zsh and fish look for them.
set(ZENTRIK_COMPLETIONS ${CMAKE_CURRENT_SOURCE_DIR}/data/completions)
install(FILES ${ZENTRIK_COMPLETIONS}/zentrik-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zentrik-cli
        COMPONENT cli)
install(FILES ${ZENTRIK_COMPLETIONS}/_zentrik-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
install(FILES ${ZENTRIK_COMPLETIONS}/zentrik-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)
if(TARGET zentrik)
  install(TARGETS zentrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
  # The program looks for its help beside itself, then in ../share/zentrik/help.
  install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zentrik/help COMPONENT window)
  install(FILES ${ZENTRIK_DATA_DIR}/${ZENTRIK_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
  install(FILES ${ZENTRIK_DATA_DIR}/${ZENTRIK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  install(FILES ${ZENTRIK_DATA_DIR}/icons/zentrik.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${ZENTRIK_DATA_DIR}/icons/${size}/zentrik.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT window)
  endforeach()
endif()

# The Debian changelog's newest entry names the version the packages get.
file(STRINGS ${ZENTRIK_DATA_DIR}/debian/changelog ZENTRIK_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ZENTRIK_CHANGELOG_TOP MATCHES
   "^zentrik \\(${PROJECT_VERSION}-${ZENTRIK_DEBIAN_RELEASE}\\) ")
  message(FATAL_ERROR "data/debian/changelog starts with \"${ZENTRIK_CHANGELOG_TOP}\": "
                      "add an entry for ${PROJECT_VERSION}-${ZENTRIK_DEBIAN_RELEASE} on top")
endif()

# Man pages and changelogs, compressed as Debian keeps them when gzip is at hand
# (-n: the same bytes at every build).
find_program(GZIP_PROGRAM gzip)
function(zentrik_install_packed source name destination component)
  if(GZIP_PROGRAM)
    set(packed ${CMAKE_CURRENT_BINARY_DIR}/packed/${component}/${name}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packed/${component}
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${packed}
      DEPENDS ${source} VERBATIM)
    set_property(GLOBAL APPEND PROPERTY ZENTRIK_PACKED_FILES ${packed})
    install(FILES ${packed} DESTINATION ${destination} COMPONENT ${component})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name} COMPONENT ${component})
  endif()
endfunction()

set(ZENTRIK_COMPONENTS cli)
if(TARGET zentrik)
  list(APPEND ZENTRIK_COMPONENTS window)
endif()
foreach(component ${ZENTRIK_COMPONENTS})
  string(TOUPPER ${component} upper)
  set(package ${ZENTRIK_${upper}_PACKAGE})
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES ${ZENTRIK_DATA_DIR}/debian/copyright DESTINATION ${doc} COMPONENT ${component})
  zentrik_install_packed(${ZENTRIK_DATA_DIR}/debian/changelog changelog.Debian ${doc} ${component})
  zentrik_install_packed(${CMAKE_CURRENT_SOURCE_DIR}/NEWS changelog ${doc} ${component})
  # These packages are built here, not uploaded to Debian: no bug asked for them.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lintian/${component}/${package}
       "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian/${component}/${package}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endforeach()
zentrik_install_packed(${CMAKE_CURRENT_SOURCE_DIR}/man/zentrik-cli.1 zentrik-cli.1
                       ${CMAKE_INSTALL_MANDIR}/man1 cli)
if(TARGET zentrik)
  zentrik_install_packed(${CMAKE_CURRENT_SOURCE_DIR}/man/zentrik.1 zentrik.1
                         ${CMAKE_INSTALL_MANDIR}/man1 window)
endif()
get_property(ZENTRIK_PACKED_FILES GLOBAL PROPERTY ZENTRIK_PACKED_FILES)
if(ZENTRIK_PACKED_FILES)
  add_custom_target(zentrik_packed_files ALL DEPENDS ${ZENTRIK_PACKED_FILES})
endif()

# cpack -G DEB makes zentrik-cli_<version>_<arch>.deb and, with the window program,
# zentrik_<version>_<arch>.deb, which depends on the first. dpkg-shlibdeps finds each
# package's libraries; the SVG image plugin draws the window's icons and is loaded
# at run time, so no library names it.
set(CPACK_PACKAGE_NAME zentrik)
set(CPACK_PACKAGE_VENDOR Telvane)
set(CPACK_PACKAGE_CONTACT "${ZENTRIK_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ZENTRIK_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZENTRIK_COMPONENTS})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZENTRIK_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE zentrik)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZENTRIK_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${ZENTRIK_CLI_PACKAGE})
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${ZENTRIK_WINDOW_PACKAGE})
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS libqt6svg6)
# The first line is the summary; lines stay within 80 characters.
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
  "make JPEG files small from the command line\n"
  "zentrik-cli opens BMP, JPEG, TIFF, Targa, PNG, WebP, HEIC/AVIF and PBM/PGM/PPM\n"
  "files, compresses them to JPEG at the quality, colour mode and region levels\n"
  "given, and saves the result. It runs batches over all cores, reads file lists\n"
  "and folders, and reports as text or JSON Lines, for scripts and pipelines.\n"
  "It needs no graphical libraries.")
string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
  "make JPEG files small while you watch the result\n"
  "Zentrik shows a picture beside its compressed JPEG version and recomputes the\n"
  "compressed file whenever the quality, the colour mode or the areas to compress\n"
  "harder change. It opens BMP, JPEG, TIFF, Targa, PNG, WebP, HEIC/AVIF and\n"
  "PBM/PGM/PPM files and saves one picture or a whole batch. This package holds\n"
  "the window program; the command-line tool is in zentrik-cli.")
set(CPACK_GENERATOR DEB)
include(CPack)
cpack_add_component(cli DISPLAY_NAME "Command-line tool")
if(TARGET zentrik)
  cpack_add_component(window DISPLAY_NAME "Window program" DEPENDS cli)
endif()

# The installed tree in a temporary prefix. The package's own check installs it on
# the system and removes it again, so it is not part of the suite: .ci/run runs it on
# its throwaway machine, and tests/install/deb_test.sh runs it by hand.
add_test(NAME install.prefix
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/install_test.sh
                 ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(install.prefix PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
# The set-up script for a user without root or sudo.
add_test(NAME install.deps_without_root
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/install_deps_test.sh
                 ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(install.deps_without_root PROPERTIES SKIP_RETURN_CODE 77)
