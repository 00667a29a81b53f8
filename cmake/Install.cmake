# Installation (cmake --install build --prefix P) and the Debian package
# (cpack -G DEB in the build folder, installing to /usr).
include(GNUInstallDirs)

set(ZENTRIK_APP_ID org.telvane.Zentrik)
set(ZENTRIK_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data)

install(TARGETS zentrik-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zentrik)
  install(TARGETS zentrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The program looks for its help beside itself, then in ../share/zentrik/help.
  install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zentrik/help)
  install(FILES ${ZENTRIK_DATA_DIR}/${ZENTRIK_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${ZENTRIK_DATA_DIR}/${ZENTRIK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${ZENTRIK_DATA_DIR}/icons/zentrik.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${ZENTRIK_DATA_DIR}/icons/${size}/zentrik.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# Man pages, compressed as Debian keeps them when gzip is at hand.
set(ZENTRIK_MAN_PAGES zentrik-cli.1)
if(TARGET zentrik)
  list(APPEND ZENTRIK_MAN_PAGES zentrik.1)
endif()
find_program(GZIP_PROGRAM gzip)
foreach(page ${ZENTRIK_MAN_PAGES})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
  if(GZIP_PROGRAM)
    set(packed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${packed}
      DEPENDS ${source} VERBATIM)
    list(APPEND ZENTRIK_PACKED_MAN_PAGES ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(ZENTRIK_PACKED_MAN_PAGES)
  add_custom_target(zentrik_man_pages ALL DEPENDS ${ZENTRIK_PACKED_MAN_PAGES})
endif()

set(CPACK_PACKAGE_NAME zentrik)
set(CPACK_PACKAGE_VENDOR Telvane)
set(CPACK_PACKAGE_CONTACT "Telvane <zentrik@telvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make JPEG files small while you watch the result")
set(CPACK_PACKAGE_DESCRIPTION
    "Zentrik shows a picture beside its compressed JPEG version and recomputes the
compressed file whenever the quality, the colour mode or the areas to compress
harder change. It opens BMP, JPEG, TIFF and Targa files and saves one picture or
a whole batch. The package holds the window program and the command-line tool
zentrik-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Library dependencies come from dpkg-shlibdeps; the SVG image plugin draws the
# window's icons and is loaded at run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET zentrik)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
endif()
set(CPACK_GENERATOR DEB)
include(CPack)

# The installed tree in a temporary prefix. The package's own check installs it on
# the system and removes it again, so it is not part of the suite: .ci/run runs it on
# its throwaway machine, and tests/install/deb_test.sh runs it by hand.
add_test(NAME install.prefix
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/install_test.sh
                 ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(install.prefix PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
