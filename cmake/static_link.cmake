# Static or dynamic linking of the zelkin executable.
#
# ZELKIN_STATIC links zelkin fully statically (-static): C and C++ runtimes
# and all. pugixml is compiled from our patched source into a static library
# in every build (cmake/pugixml.cmake), so it is always part of the
# executable; this option decides the runtimes alone. zelkin is often run in
# loops over many small files, where most of a run is the dynamic loader
# mapping and relocating libstdc++; a static executable starts in about half
# the time. Only one thing the program does needs the dynamic
# loader: converting a document in a legacy encoding (windows-1252, KOI8-R,
# Shift_JIS...) to UTF-8, where iconv loads the C library's converter module
# for that encoding from the system (UTF-8, UTF-16, UTF-32 and ISO-8859-1
# are decoded by pugixml and need none). A static executable can load them
# safely only where the C library of the same version is installed (the
# Debian package's dynamic executable always finds its own); where no module
# is found, iconv_open fails and such documents are read as UTF-8, as a name
# that no converter knows is. It never loads locales (numbers are formatted
# with to_chars) and never looks up users or hosts, and file names are
# passed to fopen as the bytes given.
#
# The default is ON where the toolchain can link a static C++ program, and
# OFF under the sanitizers, which need the dynamic runtime. Turn it off with
# -DZELKIN_STATIC=OFF, as the Debian package's build does.
#
# zelkin_link_statically(target) links an executable statically; the
# benchmark's reference program uses it so that both pay the same start-up.

include(CheckCXXSourceCompiles)

set(_zelkin_static_default OFF)
if(ZELKIN_SANITIZE OR ZELKIN_FUZZ OR APPLE)
  # The sanitizers need the dynamic runtime; macOS has no static C library.
elseif(CMAKE_CROSSCOMPILING)
  # A cross build's toolchain file says how it links (static for Windows).
  set(_zelkin_static_default ON)
else()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <string>
    int main(int argc, char**) {
      std::string text(static_cast<size_t>(argc), 'a');
      return text.size() > 1 ? 0 : 1;
    }
  ]] ZELKIN_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
  if(ZELKIN_CAN_LINK_STATIC)
    set(_zelkin_static_default ON)
  endif()
endif()

option(ZELKIN_STATIC "Link the zelkin executable statically" ${_zelkin_static_default})
if(ZELKIN_STATIC AND (ZELKIN_SANITIZE OR ZELKIN_FUZZ))
  message(FATAL_ERROR "ZELKIN_STATIC cannot be combined with the sanitizers: "
                      "configure with -DZELKIN_STATIC=OFF")
endif()

function(zelkin_link_statically target)
  target_link_options(${target} PRIVATE -static)
endfunction()

message(STATUS "zelkin: static linking ${ZELKIN_STATIC}")
