# Gumbo, the HTML5 parser that reads pages under -p html: Debian's
# libgumbo-dev, found with pkg-config, in the version whose trees the tests
# pin (0.10.1; src/load/load_html.cpp also releases a tree node by node as
# that version allocates it). A statically linked program takes Debian's
# static library, libgumbo.a, so that the tarball's program still needs no
# shared library; a dynamically linked one, such as the Debian package's,
# the shared libgumbo.so.1 of Debian's libgumbo1, which its Depends then
# names.
#
# Windows builds have no Gumbo: Debian ships no build of it for mingw-w64,
# and Debian's archive, as this project reaches it, serves no source package
# of it to compile. They compile src/load/load_html_unavailable.cpp instead,
# which answers every page with the load error that says so.
#
# Defines ZELKIN_HTML (ON where pages are parsed) and, where it is ON, the
# interface library zelkin_gumbo, which the engine links.

set(_zelkin_gumbo_wanted 0.10.1)
if(WIN32)
  set(ZELKIN_HTML OFF)
  message(STATUS "zelkin: no HTML parser in a Windows build")
  return()
endif()
set(ZELKIN_HTML ON)

find_package(PkgConfig REQUIRED)
pkg_check_modules(ZELKIN_GUMBO QUIET gumbo)
if(NOT ZELKIN_GUMBO_FOUND)
  message(FATAL_ERROR "Gumbo, the HTML parser, was not found with pkg-config: install Debian's "
                      "libgumbo-dev and pkg-config (scripts/build.sh installs them)")
endif()
if(NOT ZELKIN_GUMBO_VERSION VERSION_EQUAL _zelkin_gumbo_wanted)
  message(FATAL_ERROR "Gumbo ${ZELKIN_GUMBO_VERSION} was found, but zelkin is written for "
                      "Gumbo ${_zelkin_gumbo_wanted} (Debian 12's libgumbo-dev)")
endif()

# The library file itself, static or shared as the program is linked:
# pkg-config names it only as -lgumbo.
if(ZELKIN_STATIC)
  find_library(ZELKIN_GUMBO_STATIC_LIBRARY NAMES libgumbo.a HINTS ${ZELKIN_GUMBO_LIBRARY_DIRS})
  set(_zelkin_gumbo_library "${ZELKIN_GUMBO_STATIC_LIBRARY}")
else()
  find_library(ZELKIN_GUMBO_SHARED_LIBRARY NAMES gumbo HINTS ${ZELKIN_GUMBO_LIBRARY_DIRS})
  set(_zelkin_gumbo_library "${ZELKIN_GUMBO_SHARED_LIBRARY}")
endif()
if(NOT _zelkin_gumbo_library)
  message(FATAL_ERROR "Gumbo's library (libgumbo-dev) was not found in "
                      "'${ZELKIN_GUMBO_LIBRARY_DIRS}'")
endif()

add_library(zelkin_gumbo INTERFACE)
target_include_directories(zelkin_gumbo SYSTEM INTERFACE ${ZELKIN_GUMBO_INCLUDE_DIRS})
target_link_libraries(zelkin_gumbo INTERFACE "${_zelkin_gumbo_library}")
message(STATUS "zelkin: Gumbo ${ZELKIN_GUMBO_VERSION}, ${_zelkin_gumbo_library}")
