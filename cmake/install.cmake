# Install rules and packaging.
#
# `cmake --install` puts the program, its manual page and the shell
# completions in the standard places under CMAKE_INSTALL_PREFIX (DESTDIR is
# honoured as usual). `cpack` in a build directory makes the release
# artefact that suits it (cmake/cpack_per_generator.cmake): the Debian
# package from a dynamically linked build, a tarball from a statically
# linked one, a zip from the Windows build.

include(GNUInstallDirs)

# The files that every install gets. The components "debian" and "notices"
# below are added by the packages only.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# Text files are written compressed with gzip -9n, as Debian policy wants:
# -n leaves out the file name and time stamp, so the same text always gives
# the same bytes. zelkin_gzip(SOURCE OUTPUT) adds the rule that makes OUTPUT.
function(zelkin_gzip source output)
  get_filename_component(out_dir ${output} DIRECTORY)
  get_filename_component(name ${output} NAME_WLE)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out_dir}/${name}
    COMMAND ${ZELKIN_GZIP} -9nf ${out_dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()

if(WIN32)
  # A Windows program is installed as one folder: the program, a short
  # README, the manual as text, the examples and the licences, which always
  # go along because the program contains pugixml. Text files get CR LF
  # line ends and a name that Notepad opens.
  install(TARGETS zelkin RUNTIME DESTINATION .)
  set(text_dir ${PROJECT_BINARY_DIR}/windows-texts)
  foreach(name LICENSE NOTICE)
    file(READ ${PROJECT_SOURCE_DIR}/${name} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${text_dir}/${name}.txt "${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${name})
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in
                 ${text_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${text_dir}/README.txt ${text_dir}/LICENSE.txt ${text_dir}/NOTICE.txt
          DESTINATION .)
  # Made from the manual page by groff on the build machine.
  find_program(ZELKIN_GROFF groff)
  if(NOT ZELKIN_GROFF)
    message(FATAL_ERROR "groff (Debian's groff-base) is needed to write the manual as text, zelkin.txt")
  endif()
  add_custom_command(
    OUTPUT ${text_dir}/zelkin.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${ZELKIN_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/doc/zelkin.1
            -DOUT=${text_dir}/zelkin.txt -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/zelkin.1 ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    COMMENT "Writing the manual as text"
    VERBATIM)
  add_custom_target(zelkin_manual_text ALL DEPENDS ${text_dir}/zelkin.txt)
  install(FILES ${text_dir}/zelkin.txt DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
          FILES_MATCHING PATTERN "*.xml")
else()
  install(TARGETS zelkin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (cpack, cmake --install --strip) also drops the
  # .comment and .note sections, compiler version strings that strip keeps,
  # as Debian's own packages do.
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zelkin>\"
          RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"Could not remove .comment and .note from zelkin\")
        endif()
      endif()")
  endif()

  find_program(ZELKIN_GZIP gzip)
  set(ZELKIN_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/zelkin.1)
  if(ZELKIN_GZIP)
    zelkin_gzip(${ZELKIN_MAN_PAGE} ${PROJECT_BINARY_DIR}/man/zelkin.1.gz)
    add_custom_target(zelkin_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/man/zelkin.1.gz)
    # Whatever builds the program makes its page too, which `cmake --install`
    # installs beside it: scripts/setup.sh builds the program alone, and the
    # README's install follows it.
    add_dependencies(zelkin zelkin_man_page)
    install(FILES ${PROJECT_BINARY_DIR}/man/zelkin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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

  # The tarball adds the licences at its top, beside bin/ and share/:
  # NOTICE is pugixml's, which every zelkin program contains.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE DESTINATION .
          COMPONENT notices EXCLUDE_FROM_ALL)
  # It also carries the README and the examples at its top; the Debian
  # package has the examples in its documentation folder.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT archive_docs EXCLUDE_FROM_ALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
          COMPONENT archive_docs EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.xml")

  include(cmake/debian_package.cmake)
endif()

# --- cpack -------------------------------------------------------------------

set(CPACK_PACKAGE_NAME zelkin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the zelkin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run an XPath 1.0 query against XML documents")
# zelkin-1.0.0-linux-x86_64.tar.gz, zelkin-1.0.0-windows-x86_64.zip
string(TOLOWER "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
       CPACK_PACKAGE_FILE_NAME)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# What a plain `cpack` makes here.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(ZELKIN_STATIC)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB)
endif()
# Read by cpack for each generator: what goes into which artefact. It sees
# only CPACK_* variables, so these hand it what it needs from the build.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_per_generator.cmake)
set(CPACK_ZELKIN_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_ZELKIN_EXECUTABLE ${PROJECT_BINARY_DIR}/zelkin${CMAKE_EXECUTABLE_SUFFIX})
set(CPACK_ZELKIN_STATIC ${ZELKIN_STATIC})

# `make package_source`: the tracked sources, without build trees or
# artefacts. The backslashes are doubled because cpack reads these back as
# CMake code.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build[^/]*/" "/dist/")
include(CPack)
