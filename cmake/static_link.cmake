# Static or dynamic linking of the zelkin executable, and the pugixml library
# that goes with it.
#
# ZELKIN_STATIC links zelkin fully statically (-static): C and C++ runtimes
# and pugixml. zelkin is often run in loops over many small files, where most
# of a run is the dynamic loader mapping and relocating libstdc++; a static
# executable starts in about half the time, while linking only pugixml
# statically saves little. Only one thing the program does needs the dynamic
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
# The default is ON where the toolchain can link a static C++ program with
# pugixml, and OFF under the sanitizers, which need the dynamic runtime.
# Turn it off with -DZELKIN_STATIC=OFF.
#
# zelkin_pugixml is the pugixml library chosen once for this build, which
# every target links: the one compiled from source when there is one, else
# the installed static archive for a static build and the shared library
# otherwise. zelkin_pugixml_shared is the shared library alone (the source
# build's library in a source build), for the benchmark's program that is
# linked as usual. The installed package's own targets are used as they are.
#
# zelkin_link_statically(target) links an executable statically; the
# benchmark's reference program uses it so that both pay the same start-up.

include(CheckCXXSourceCompiles)

# pugixml 1.11 and later install pugixml::static and pugixml::shared beside
# pugixml::pugixml; 1.10 installs a target named pugixml alone.
set(_zelkin_pugixml_static "")
set(_zelkin_pugixml_shared "")
if(TARGET pugixml_from_source)
  set(_zelkin_pugixml_static pugixml_from_source)
  set(_zelkin_pugixml_shared pugixml_from_source)
elseif(TARGET pugixml::static AND TARGET pugixml::shared)
  set(_zelkin_pugixml_static pugixml::static)
  set(_zelkin_pugixml_shared pugixml::shared)
elseif(TARGET pugixml::pugixml)
  set(_zelkin_pugixml_shared pugixml::pugixml)
else()
  set(_zelkin_pugixml_shared pugixml)
endif()

set(_zelkin_static_default OFF)
if(ZELKIN_SANITIZE OR ZELKIN_FUZZ OR APPLE)
  # The sanitizers need the dynamic runtime; macOS has no static C library.
elseif(TARGET pugixml_from_source)
  # A cross build compiles pugixml itself; its toolchain links statically.
  set(_zelkin_static_default ON)
else()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  if(_zelkin_pugixml_static)
    set(CMAKE_REQUIRED_LIBRARIES ${_zelkin_pugixml_static})
  else()
    # An installed pugixml without a static library fails this check.
    set(CMAKE_REQUIRED_LIBRARIES ${_zelkin_pugixml_shared})
  endif()
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <pugixml.hpp>
    #include <string>
    int main(int argc, char**) {
      pugi::xml_document doc;
      std::string text(static_cast<size_t>(argc), 'a');
      return doc.load_string(text.c_str()) ? 0 : 1;
    }
  ]] ZELKIN_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_LIBRARIES)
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

add_library(zelkin_pugixml INTERFACE)
if(ZELKIN_STATIC AND _zelkin_pugixml_static)
  target_link_libraries(zelkin_pugixml INTERFACE ${_zelkin_pugixml_static})
else()
  target_link_libraries(zelkin_pugixml INTERFACE ${_zelkin_pugixml_shared})
endif()

add_library(zelkin_pugixml_shared INTERFACE)
target_link_libraries(zelkin_pugixml_shared INTERFACE ${_zelkin_pugixml_shared})

function(zelkin_link_statically target)
  target_link_options(${target} PRIVATE -static)
endfunction()

message(STATUS "zelkin: static linking ${ZELKIN_STATIC}")
