// The command-line driver: scans the arguments, settles the query, the input
// and the action, runs it through the engine and prints the result.
#ifndef ZELKIN_CLI_DRIVER_H
#define ZELKIN_CLI_DRIVER_H

#include "cli/platform.h"

// Runs the whole program on the platform's arguments and returns its exit
// status, standard output flushed: 0 after any action (engine error texts
// included) and after help, version and examples; 1 after usage and option
// errors, running out of memory, and failing to read standard input or
// write standard output.
int zelkin_main(int argc, platform_char** argv);

// How the positional arguments from `first_positional` on settle the query
// and the input, given the -q and -i values already in `query` and `input`
// (null when absent). The first positional argument replaces `query`; the
// second is the input unless -i gave one. Ends nothing: the caller reports
// a missing query (checked first) or input, or reads standard input.
enum class settlement { settled, from_stdin, missing_query, missing_input };
settlement settle_positionals(int argc, char* const argv[], int first_positional,
                              bool read_stdin, const char*& query, const char*& input);

#endif
