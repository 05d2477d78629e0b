# Install rules and the Debian package. Debian policy: the manual page and
# the changelog compressed with gzip -9n (no name or time stamp, so that the
# package is the same from build to build), the copyright file in the
# machine-readable format, a stripped binary and Depends computed from the
# libraries it links.
include(GNUInstallDirs)

set(drvlib_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
foreach(page IN ITEMS docs/drvlib.1 packaging/changelog)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
    COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${name}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    VERBATIM)
  list(APPEND drvlib_compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(drvlib_compressed_docs ALL DEPENDS ${drvlib_compressed})

install(TARGETS drvlib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/drvlib.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${drvlib_packaging}/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/drvlib.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME drvlib)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drvlib)
set(CPACK_PACKAGE_VENDOR "the drvlib authors")
set(CPACK_PACKAGE_CONTACT "the drvlib authors <drvlib@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "list and unpack Lotus Driver Library (.LBR) files")
set(CPACK_PACKAGE_DESCRIPTION
  "drvlib reads the driver libraries of old spreadsheet installations and
lists their drivers, to the screen or to listing files, and unpacks each
driver into a driver file and a code-tail file. It asks the questions of
the original tool or takes its work from command-line options, and never
writes into a library.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_STRIP_PROGRAM ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${drvlib_packaging}/strip_notes.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
