# expat, the streaming XML parser that finds the records of a document read
# by record (-b): Debian's libexpat1-dev, found with pkg-config. A statically
# linked program takes Debian's static library, libexpat.a; a dynamically
# linked one the shared libexpat.so.1 of Debian's libexpat1.
#
# Windows builds have no expat: Debian ships no build of it for mingw-w64.
# They compile src/query/by_record_unavailable.cpp instead, which answers
# every document read by record with the error answer that says so.
#
# Defines ZELKIN_BY_RECORD (ON where documents can be read by record) and,
# where it is ON, the interface library zelkin_expat, which the engine links.

if(WIN32)
  set(ZELKIN_BY_RECORD OFF)
  message(STATUS "zelkin: no reading by record in a Windows build")
  return()
endif()
set(ZELKIN_BY_RECORD ON)

find_package(PkgConfig REQUIRED)
pkg_check_modules(ZELKIN_EXPAT QUIET expat)
if(NOT ZELKIN_EXPAT_FOUND)
  message(FATAL_ERROR "expat, the streaming XML parser, was not found with pkg-config: install "
                      "Debian's libexpat1-dev and pkg-config (scripts/build.sh installs them)")
endif()

if(ZELKIN_STATIC)
  find_library(ZELKIN_EXPAT_STATIC_LIBRARY NAMES libexpat.a HINTS ${ZELKIN_EXPAT_LIBRARY_DIRS})
  set(_zelkin_expat_library "${ZELKIN_EXPAT_STATIC_LIBRARY}")
else()
  find_library(ZELKIN_EXPAT_SHARED_LIBRARY NAMES expat HINTS ${ZELKIN_EXPAT_LIBRARY_DIRS})
  set(_zelkin_expat_library "${ZELKIN_EXPAT_SHARED_LIBRARY}")
endif()
if(NOT _zelkin_expat_library)
  message(FATAL_ERROR "expat's library (libexpat1-dev) was not found in "
                      "'${ZELKIN_EXPAT_LIBRARY_DIRS}'")
endif()

add_library(zelkin_expat INTERFACE)
target_include_directories(zelkin_expat SYSTEM INTERFACE ${ZELKIN_EXPAT_INCLUDE_DIRS})
target_link_libraries(zelkin_expat INTERFACE "${_zelkin_expat_library}")
message(STATUS "zelkin: expat ${ZELKIN_EXPAT_VERSION}, ${_zelkin_expat_library}")
