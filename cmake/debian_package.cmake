# The Debian package (cpack -G DEB in a dynamically linked build): its
# control fields and the files that Debian policy adds to the program's, in
# the install component "debian".

# Whoever builds the package for others names themselves here. The
# placeholder address is meant to make lintian report bogus-mail-host (in
# the control file and in the changelog's signature) until then.
set(ZELKIN_MAINTAINER_NAME "zelkin developers" CACHE STRING
    "Name of the Debian package's maintainer")
set(ZELKIN_MAINTAINER_EMAIL "zelkin@localhost" CACHE STRING
    "Mail address of the Debian package's maintainer")
set(ZELKIN_MAINTAINER "${ZELKIN_MAINTAINER_NAME} <${ZELKIN_MAINTAINER_EMAIL}>")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELKIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zelkin loads an XML document from a file, from XML text given on the
command line or from standard input, runs one XPath 1.0 expression against
it and prints the result: the text of the first matching node, the value of
the whole expression (node sets as XML, numbers, strings, booleans), or a
node count. Problems with the document or the query are printed as error
texts in place of the result, so that scripts see them in the data.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(ZELKIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(ZELKIN_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)

# copyright, in Debian's machine-readable form, made from LICENSE so that
# the notice is written once: its "Copyright (c) ..." line gives the
# Copyright field, and the text after that line, indented, the licence,
# which pugixml's files, built into the program, share (NOTICE).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(ZELKIN_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" ZELKIN_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " ZELKIN_LICENSE_TEXT " ${ZELKIN_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${ZELKIN_DEBIAN_DIR}/copyright @ONLY)
install(FILES ${ZELKIN_DEBIAN_DIR}/copyright DESTINATION ${ZELKIN_DOC_DIR}
        COMPONENT debian EXCLUDE_FROM_ALL)

# The changelog, signed by the maintainer. A package whose version has no
# Debian revision is a native one, whose changelog lintian expects as
# changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${ZELKIN_DEBIAN_DIR}/changelog @ONLY)
if(ZELKIN_GZIP)
  zelkin_gzip(${ZELKIN_DEBIAN_DIR}/changelog ${ZELKIN_DEBIAN_DIR}/gz/changelog.gz)
  add_custom_target(zelkin_debian_changelog ALL DEPENDS ${ZELKIN_DEBIAN_DIR}/gz/changelog.gz)
  install(FILES ${ZELKIN_DEBIAN_DIR}/gz/changelog.gz DESTINATION ${ZELKIN_DOC_DIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The documents that the manual page and --examples query.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${ZELKIN_DOC_DIR}/examples
        COMPONENT debian EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.xml")
