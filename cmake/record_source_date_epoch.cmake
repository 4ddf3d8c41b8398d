# Run at every build (cmake -DOUT=FILE -P this file): writes the value of
# SOURCE_DATE_EPOCH, empty when it is not set, to FILE, and leaves FILE
# untouched when it already holds that value, so that what depends on FILE
# is compiled again only when the value changes.
set(value "$ENV{SOURCE_DATE_EPOCH}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL value)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${value}")
