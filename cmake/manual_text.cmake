# Run at build time (cmake -DGROFF=... -DPAGE=doc/zelkin.1 -DOUT=FILE -P this
# file): the manual page as plain UTF-8 text, 80 columns wide, without
# hyphenation or overstriking, with CR LF line ends, for the Windows zip,
# whose users have no man command.
execute_process(
  COMMAND "${GROFF}" -man -Tutf8 -P-cbou -rLL=78n -rHY=0 "${PAGE}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not format ${PAGE} (status ${status}): ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
