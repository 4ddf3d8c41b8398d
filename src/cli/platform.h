// The platform seam: how the arguments become UTF-8 strings, how the
// terminal is made to show UTF-8 output, the allocator's tuning, the C
// library's unlocked character read and the reading of a pipe named by path. Everything else in the program works
// on UTF-8 byte strings and is the same on every platform.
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

// Tunes the allocator for an action that loads the document twice, so that
// the second load reuses the pages the first one freed. Not for a count,
// which loads once. Where the C library offers no such tuning, does nothing.
void keep_freed_memory_for_reuse();

// Opens `path` when it names a stream (a pipe or a socket) and returns a
// handle for read_named_stream, or -1 when it names anything else (a file,
// a directory, a device) or cannot be opened, which the engine's loader
// then reports. What was opened is checked, never the name alone, and
// opening never waits for a pipe's writer. Where the platform reads no
// pipe by path, always -1.
int open_named_stream(const char* path);

// Reads up to `size` bytes of the stream into `into`, waiting for its
// writer; returns how many, 0 at its end (also when it has no writer), or
// -1 with errno set when the read failed.
long read_named_stream(int stream, char* into, size_t size);

void close_named_stream(int stream);

// Standard input read one byte per call without taking the stream's lock
// each time; the caller holds it between lock_stdin and unlock_stdin.
#ifdef _WIN32
inline void lock_stdin() { _lock_file(stdin); }
inline int read_stdin_byte() { return _getc_nolock(stdin); }
inline void unlock_stdin() { _unlock_file(stdin); }
#else
inline void lock_stdin() { flockfile(stdin); }
inline int read_stdin_byte() { return getc_unlocked(stdin); }
inline void unlock_stdin() { funlockfile(stdin); }
#endif

#endif
