# Read by cpack before each generator runs (CPACK_PROJECT_CONFIG_FILE):
# what goes into each artefact. The CPACK_ZELKIN_* variables come from
# cmake/install.cmake.

set(_zelkin_program "${CPACK_ZELKIN_BINARY_DIR};zelkin;program;/")

if(CPACK_GENERATOR STREQUAL "DEB")
  # A Debian package links the system's libraries dynamically, as policy
  # asks, but for pugixml: policy would have Debian's shared library, and
  # our patches change its answers, so our patched pugixml is built into the
  # program like any other part of it (the copyright file says so).
  if(CPACK_ZELKIN_STATIC)
    message(FATAL_ERROR "The Debian package needs a dynamically linked zelkin: "
                        "package a build configured with -DZELKIN_STATIC=OFF.")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS ${_zelkin_program}
      "${CPACK_ZELKIN_BINARY_DIR};zelkin;debian;/")

  # Depends: what dpkg-shlibdeps reads off the binary.
  set(_work "${CPACK_ZELKIN_BINARY_DIR}/shlibdeps")
  file(MAKE_DIRECTORY "${_work}/debian")
  file(TOUCH "${_work}/debian/control")
  execute_process(COMMAND dpkg-shlibdeps -O "${CPACK_ZELKIN_EXECUTABLE}"
                  WORKING_DIRECTORY "${_work}"
                  OUTPUT_VARIABLE _shlibs OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE _error RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0 OR NOT _shlibs MATCHES "^shlibs:Depends=(.*)$")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${CPACK_ZELKIN_EXECUTABLE}: ${_error}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  if(CPACK_DEBIAN_PACKAGE_DEPENDS MATCHES "libpugixml")
    message(FATAL_ERROR "${CPACK_ZELKIN_EXECUTABLE} links a shared pugixml "
                        "(${CPACK_DEBIAN_PACKAGE_DEPENDS}), not our patched one")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  # The archives hold the program, the licences, the README and the
  # examples.
  set(CPACK_INSTALL_CMAKE_PROJECTS ${_zelkin_program}
      "${CPACK_ZELKIN_BINARY_DIR};zelkin;notices;/"
      "${CPACK_ZELKIN_BINARY_DIR};zelkin;archive_docs;/")
endif()
