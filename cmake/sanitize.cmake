# Sanitizer build configuration.
#
# ZELKIN_SANITIZE: AddressSanitizer (with its leak checker) and
# UndefinedBehaviorSanitizer on every target. Any finding stops the program
# at once, so a test that trips one fails instead of printing a warning that
# nobody reads. pugixml, which every build compiles from our patched source
# (cmake/pugixml.cmake), is instrumented too.
#
# ZELKIN_FUZZ (clang only): also builds the fuzz targets in fuzz/, with the
# libraries they exercise instrumented for libFuzzer's coverage feedback
# (zelkin_fuzz_coverage, called where each library is defined). Implies
# ZELKIN_SANITIZE, since a fuzzer that cannot see memory faults finds little.
# The test programs of the same build are left without coverage
# instrumentation, which they do not need.
option(ZELKIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZELKIN_FUZZ "Build the libFuzzer targets (clang)" OFF)

# float-cast-overflow is named as well as undefined: GCC's undefined leaves
# it out, and without it a double converted to an int out of range goes
# unseen on x86, whose conversion then happens to give INT_MIN, the very
# value count_query must give there.
if(ZELKIN_SANITIZE OR ZELKIN_FUZZ)
  set(ZELKIN_SANITIZER_FLAGS
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${ZELKIN_SANITIZER_FLAGS} -g)
  add_link_options(${ZELKIN_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's instrumentation makes this warning fire inside the standard
    # library (std::regex in the tests) on code it does not fire on
    # otherwise; the normal build keeps it.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(ZELKIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZELKIN_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
  endif()
endif()

# zelkin_fuzz_coverage(target): with ZELKIN_FUZZ, the library's code gives
# the fuzzer coverage feedback; otherwise nothing.
function(zelkin_fuzz_coverage target)
  if(ZELKIN_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
