# Install rules and packaging.
#
# `cmake --install` puts the program, its manual page and the shell
# completions in the standard places under CMAKE_INSTALL_PREFIX (DESTDIR is
# honoured as usual); `cpack -G DEB` in the build directory turns the same
# files into a Debian package with its prefix at /usr.

include(GNUInstallDirs)

install(TARGETS zelkin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, the shell completions and the Debian package are for
# Unix-like systems; a Windows build installs the program alone.
if(WIN32)
  return()
endif()

# The manual page is installed compressed, as Debian policy wants. gzip -n
# leaves out the file name and time stamp, so the same page always gives
# the same bytes.
set(ZELKIN_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/zelkin.1)
find_program(ZELKIN_GZIP gzip)
if(ZELKIN_GZIP)
  set(ZELKIN_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  add_custom_command(
    OUTPUT ${ZELKIN_MAN_DIR}/zelkin.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELKIN_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZELKIN_MAN_PAGE} ${ZELKIN_MAN_DIR}/zelkin.1
    COMMAND ${ZELKIN_GZIP} -9nf ${ZELKIN_MAN_DIR}/zelkin.1
    DEPENDS ${ZELKIN_MAN_PAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(zelkin_man_page ALL DEPENDS ${ZELKIN_MAN_DIR}/zelkin.1.gz)
  install(FILES ${ZELKIN_MAN_DIR}/zelkin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  # man reads an uncompressed page just as well.
  install(FILES ${ZELKIN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# bash-completion loads a command's completion on first use from this
# folder; zsh's Debian package puts vendor-completions on every fpath.
install(FILES ${PROJECT_SOURCE_DIR}/completions/zelkin.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zelkin)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_zelkin
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zelkin developers")
set(CPACK_PACKAGE_CONTACT "zelkin developers <zelkin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run one XPath 1.0 query against one XML document")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zelkin loads an XML document from a file, from XML text given on the
command line or from standard input, runs one XPath 1.0 expression against
it and prints the result: the text of the first matching node, the value of
the whole expression (node sets as XML, numbers, strings, booleans), or a
node count. Problems with the document or the query are printed as error
texts in place of the result, so that scripts see them in the data.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The run-time dependencies come from the binary itself (dpkg-shlibdeps):
# the pugixml library package when it is linked as a shared library, and
# nothing for it when it is linked statically.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# `make package_source`: the tracked sources, without build trees or
# artefacts. The backslashes are doubled because cpack reads these back as
# CMake code.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build[^/]*/" "/dist/")
include(CPack)
