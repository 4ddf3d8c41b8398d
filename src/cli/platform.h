// The platform seam: how the arguments become UTF-8 strings, how standard
// input is read and how the terminal is made to show UTF-8 output. Everything else in the program
// works on UTF-8 byte strings and is the same on every platform.
#ifndef ZELKIN_CLI_PLATFORM_H
#define ZELKIN_CLI_PLATFORM_H

#include <cstddef>
#include <cstdio>

#ifdef _WIN32
using platform_char = wchar_t;  // the console hands over UTF-16 arguments
#else
using platform_char = char;     // arguments are UTF-8 already
#endif

// The arguments as UTF-8 strings, program path included; valid until
// free_utf8_args.
extern int utf8_argc;
extern char** utf8_argv;

// Fills utf8_argc and utf8_argv from the platform's argument vector.
// Returns false when memory ran out; what was made is still freed by
// free_utf8_args.
bool make_utf8_args(int argc, platform_char** argv);

// Frees what make_utf8_args allocated, if anything.
void free_utf8_args();

// Makes the terminal show the bytes written to standard output as UTF-8.
void use_utf8_console_output();

// All of standard input, every byte of it, read in blocks, followed by a
// NUL; a heap block owned by the caller. Null when memory ran out (errno
// ENOMEM) or the read failed (errno from the read, never ENOMEM; EIO when
// the read left none).
char* read_stdin_all();

#endif
