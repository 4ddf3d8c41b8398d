# Static or dynamic linking of the zelkin executable.
#
# ZELKIN_STATIC links zelkin fully statically (-static): C and C++ runtimes
# and pugixml. zelkin is often run in loops over many small files, where most
# of a run is the dynamic loader mapping and relocating libstdc++; a static
# executable starts in about half the time, while linking only pugixml
# statically saves little. Nothing the program does needs the dynamic
# loader: it never loads locales (numbers are formatted with to_chars), never
# converts character sets with iconv and never looks up users or hosts, and
# file names are passed to fopen as the bytes given.
#
# The default is ON where the toolchain can link a static C++ program with
# pugixml, and OFF under the sanitizers, which need the dynamic runtime.
# Turn it off with -DZELKIN_STATIC=OFF.
#
# zelkin_link_statically(target) links another executable the same way; the
# benchmark's reference program uses it so that both pay the same start-up.

include(CheckCXXSourceCompiles)

# The Debian package offers pugixml as pugixml::shared and pugixml::static
# behind pugixml::pugixml; a pugixml compiled from source is static already.
set(_zelkin_pugixml_static "")
if(TARGET pugixml::static)
  get_target_property(_zelkin_pugixml_imported pugixml::pugixml IMPORTED)
  if(_zelkin_pugixml_imported)
    set(_zelkin_pugixml_static pugixml::static)
  endif()
endif()

set(_zelkin_static_default OFF)
if(TARGET pugixml_from_source)
  # A cross build compiles pugixml itself; its toolchain links statically.
  set(_zelkin_static_default ON)
elseif(NOT ZELKIN_SANITIZE AND NOT ZELKIN_FUZZ AND NOT APPLE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  if(_zelkin_pugixml_static)
    set(CMAKE_REQUIRED_LIBRARIES ${_zelkin_pugixml_static})
  else()
    # An installed pugixml without a static library fails this check.
    set(CMAKE_REQUIRED_LIBRARIES pugixml::pugixml)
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

if(_zelkin_pugixml_static)
  # pugixml::pugixml resolves, for each executable being linked, to the
  # static library when that executable asks for static linking and to the
  # shared one otherwise, so the tests and the libraries stay as they are.
  set_target_properties(pugixml::pugixml PROPERTIES INTERFACE_LINK_LIBRARIES
    "$<IF:$<BOOL:$<TARGET_PROPERTY:ZELKIN_LINK_STATIC>>,pugixml::static,pugixml::shared>")
endif()

function(zelkin_link_statically target)
  set_property(TARGET ${target} PROPERTY ZELKIN_LINK_STATIC ON)
  target_link_options(${target} PRIVATE -static)
endfunction()

if(ZELKIN_STATIC)
  zelkin_link_statically(zelkin)
endif()
message(STATUS "zelkin: static linking ${ZELKIN_STATIC}")
