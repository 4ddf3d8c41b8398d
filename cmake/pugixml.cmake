# pugixml, compiled from source with our patches in every build.
#
# Our patches (patches/pugixml/, applied in the order of its series file)
# change what pugixml answers, so no build may use any other pugixml, such
# as a library installed on the machine. The pristine source is Debian's,
# fetched by scripts/fetch-pugixml-source.sh into build-deps/pugixml-src/
# (ZELKIN_PUGIXML_SOURCE), never committed and never changed. At configure
# time this build folder gets its own copy, pugixml-src/, with the series
# applied; a patch that does not apply fails the configure. The copy is made
# again when the series, a patch it names, the version file or the fetched
# source changes (a stamp holds their digest), so that the build follows
# an edit of any of them.
#
# Defines zelkin_pugixml, the static library that every target of the build
# links (in a dynamically linked executable too), ZELKIN_PUGIXML_PATCHED,
# the patched copy's top folder, for the benchmark's shared form of it, and
# ZELKIN_PUGIXML_VERSION, the upstream version ("1.13"), for the packages.

set(_zelkin_default_source "${PROJECT_SOURCE_DIR}/build-deps/pugixml-src")
set(ZELKIN_PUGIXML_SOURCE "${_zelkin_default_source}" CACHE PATH
    "pugixml's source as fetched by scripts/fetch-pugixml-source.sh, never changed")
# Empty once meant the installed pugixml, which no build uses any more.
if(NOT ZELKIN_PUGIXML_SOURCE)
  set_property(CACHE ZELKIN_PUGIXML_SOURCE PROPERTY VALUE "${_zelkin_default_source}")
endif()
# Its real path: file(COPY) would copy a symbolic link to it as a link, and
# the patches would then change the fetched source itself.
get_filename_component(_zelkin_pugixml_pristine "${ZELKIN_PUGIXML_SOURCE}" REALPATH
                       BASE_DIR "${PROJECT_SOURCE_DIR}")
set(_zelkin_patches "${PROJECT_SOURCE_DIR}/patches/pugixml")
set(ZELKIN_PUGIXML_PATCHED "${PROJECT_BINARY_DIR}/pugixml-src")

file(STRINGS "${_zelkin_patches}/upstream-version" ZELKIN_PUGIXML_VERSION LIMIT_COUNT 1)
set(_zelkin_files src/pugixml.cpp src/pugixml.hpp src/pugiconfig.hpp)
foreach(file IN LISTS _zelkin_files)
  if(NOT EXISTS "${_zelkin_pugixml_pristine}/${file}")
    message(FATAL_ERROR "pugixml's source is not in ${_zelkin_pugixml_pristine} (no ${file}): "
                        "run scripts/fetch-pugixml-source.sh, which fetches Debian's pugixml "
                        "${ZELKIN_PUGIXML_VERSION} there, or give the top folder of pugixml "
                        "${ZELKIN_PUGIXML_VERSION}'s source as -DZELKIN_PUGIXML_SOURCE=FOLDER")
  endif()
endforeach()

# "1.13" is PUGIXML_VERSION 1130: major * 1000 + minor * 10 + patch.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$" _match "${ZELKIN_PUGIXML_VERSION}")
if(NOT _match)
  message(FATAL_ERROR "patches/pugixml/upstream-version: no version: '${ZELKIN_PUGIXML_VERSION}'")
endif()
set(_patch_level 0)
if(CMAKE_MATCH_4)
  set(_patch_level ${CMAKE_MATCH_4})
endif()
math(EXPR _wanted "${CMAKE_MATCH_1} * 1000 + ${CMAKE_MATCH_2} * 10 + ${_patch_level}")
file(STRINGS "${_zelkin_pugixml_pristine}/src/pugixml.hpp" _define
     REGEX "define[ \t]+PUGIXML_VERSION[ \t]+[0-9]+" LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+" _found "${_define}")
if(NOT _found STREQUAL _wanted)
  message(FATAL_ERROR "pugixml's source in ${_zelkin_pugixml_pristine} is version "
                      "${_found} (PUGIXML_VERSION), but patches/pugixml/ is written for "
                      "${ZELKIN_PUGIXML_VERSION} (${_wanted}): remove that folder and run "
                      "scripts/fetch-pugixml-source.sh")
endif()

# The version's name in messages: "1.13 (Debian's 1.13-0.2)".
set(_zelkin_pugixml_name "${ZELKIN_PUGIXML_VERSION}")
if(EXISTS "${_zelkin_pugixml_pristine}/.debian-version")
  file(STRINGS "${_zelkin_pugixml_pristine}/.debian-version" _debian LIMIT_COUNT 1)
  set(_zelkin_pugixml_name "${ZELKIN_PUGIXML_VERSION} (Debian's ${_debian})")
  list(APPEND _zelkin_files .debian-version)
endif()

# The series: one file name a line, '#' to the end of the line a comment.
# Semicolons would split CMake's list, and no file name here has one.
file(READ "${_zelkin_patches}/series" _series)
string(REGEX REPLACE "[;\r]" "," _series "${_series}")
string(REPLACE "\n" ";" _series_lines "${_series}")
set(_zelkin_series "")
set(_line_number 0)
foreach(line IN LISTS _series_lines)
  math(EXPR _line_number "${_line_number} + 1")
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^[A-Za-z0-9._+-]+$")
    message(FATAL_ERROR "patches/pugixml/series, line ${_line_number}: '${line}' is not the "
                        "name of one patch file (options are not taken: each applies with -p1)")
  endif()
  if(NOT EXISTS "${_zelkin_patches}/${line}")
    message(FATAL_ERROR "patches/pugixml/series, line ${_line_number}: there is no "
                        "patches/pugixml/${line}")
  endif()
  list(APPEND _zelkin_series "${line}")
endforeach()

# Whatever the patched copy is made of: a change to any of these configures
# the build again, and a changed digest makes the copy again.
set(_inputs "${_zelkin_patches}/series" "${_zelkin_patches}/upstream-version")
foreach(name IN LISTS _zelkin_series)
  list(APPEND _inputs "${_zelkin_patches}/${name}")
endforeach()
foreach(file IN LISTS _zelkin_files)
  list(APPEND _inputs "${_zelkin_pugixml_pristine}/${file}")
endforeach()
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_inputs})
set(_digests "${_zelkin_pugixml_pristine}\n${_zelkin_series}\n")
foreach(input IN LISTS _inputs)
  file(SHA256 "${input}" _digest)
  string(APPEND _digests "${_digest} ${input}\n")
endforeach()
string(SHA256 _stamp "${_digests}")

set(_stamp_file "${ZELKIN_PUGIXML_PATCHED}.stamp")
set(_old_stamp "")
if(EXISTS "${_stamp_file}" AND EXISTS "${ZELKIN_PUGIXML_PATCHED}/src/pugixml.cpp")
  file(READ "${_stamp_file}" _old_stamp)
endif()
if(NOT _old_stamp STREQUAL _stamp)
  find_program(ZELKIN_PATCH_PROGRAM patch)
  if(NOT ZELKIN_PATCH_PROGRAM)
    message(FATAL_ERROR "The patch program (Debian's package patch) is needed to apply "
                        "patches/pugixml/ to pugixml's source")
  endif()
  # Made aside and moved into place once whole, so that a failed patch
  # leaves no copy that a later build could take for a patched one.
  set(_work "${ZELKIN_PUGIXML_PATCHED}.new")
  file(REMOVE "${_stamp_file}")
  file(REMOVE_RECURSE "${ZELKIN_PUGIXML_PATCHED}" "${_work}")
  file(COPY "${_zelkin_pugixml_pristine}/" DESTINATION "${_work}")
  if(IS_SYMLINK "${_work}" OR IS_SYMLINK "${_work}/src")
    message(FATAL_ERROR "${_work}: a link to pugixml's source, not a copy of it")
  endif()
  foreach(name IN LISTS _zelkin_series)
    execute_process(
      COMMAND "${ZELKIN_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
              -i "${_zelkin_patches}/${name}"
      WORKING_DIRECTORY "${_work}"
      OUTPUT_VARIABLE _output ERROR_VARIABLE _output RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      file(REMOVE_RECURSE "${_work}")
      message(FATAL_ERROR "patches/pugixml/${name} does not apply to pugixml "
                          "${_zelkin_pugixml_name} from ${_zelkin_pugixml_pristine} (patch -p1 "
                          "--fuzz=0, after the patches before it in patches/pugixml/series):\n"
                          "${_output}")
    endif()
    message(STATUS "zelkin: pugixml: applied ${name}")
  endforeach()
  # A copy keeps its files' times, older than objects compiled from an
  # earlier copy: touched, every file of the new copy is compiled again.
  file(GLOB_RECURSE _copied LIST_DIRECTORIES false "${_work}/src/*")
  file(TOUCH ${_copied})
  file(RENAME "${_work}" "${ZELKIN_PUGIXML_PATCHED}")
  file(WRITE "${_stamp_file}" "${_stamp}")
endif()
list(LENGTH _zelkin_series _count)
message(STATUS "zelkin: pugixml ${_zelkin_pugixml_name}, patches applied: ${_count}, "
               "in ${ZELKIN_PUGIXML_PATCHED}")

add_library(zelkin_pugixml STATIC "${ZELKIN_PUGIXML_PATCHED}/src/pugixml.cpp")
target_include_directories(zelkin_pugixml SYSTEM PUBLIC "${ZELKIN_PUGIXML_PATCHED}/src")
# pugixml's page for the tree, its default size set here in so many words:
# the loader's document memory (src/load/document_memory_posix.cpp) knows a
# page by its size, so both sides must read the same number.
target_compile_definitions(zelkin_pugixml PUBLIC PUGIXML_MEMORY_PAGE_SIZE=32768)
# pugixml's compact mode: smaller nodes, dearer to reach. An option, off,
# so that the benchmark can hold it against the plain build
# (bench/results.md, "Compact mode").
option(ZELKIN_PUGIXML_COMPACT "Build pugixml in compact mode (PUGIXML_COMPACT)" OFF)
if(ZELKIN_PUGIXML_COMPACT)
  target_compile_definitions(zelkin_pugixml PUBLIC PUGIXML_COMPACT)
endif()
zelkin_fuzz_coverage(zelkin_pugixml)
