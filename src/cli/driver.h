// The command-line driver: scans the arguments, settles the query, the input
// and the action, runs it through the engine and prints the result.
#ifndef ZELKIN_CLI_DRIVER_H
#define ZELKIN_CLI_DRIVER_H

#include "cli/platform.h"

// Delimiter bytes around get-text, full-query and list results; "" for none.
extern const char* output_delim;
// The byte after each of those results: a line feed, or NUL with -z.
extern char output_end;
// Indexed by action code; used by the verbose trace.
extern const char* const action_names[4];

// Runs the whole program on the platform's arguments and ends the process:
// status 0 after any action (engine error texts included) and after help,
// version and examples; 1 after usage and option errors, running out of
// memory, and failing to read standard input or write standard output.
[[noreturn]] void zelkin_main(int argc, platform_char** argv);

// How the positional arguments from `first_positional` on settle the query
// and the input, given the -q and -i values already in `query` and `input`
// (null when absent). The first positional argument replaces `query`; the
// second is the input unless -i gave one. Ends nothing: the caller reports
// a missing query (checked first) or input, or reads standard input.
enum class settlement { settled, from_stdin, missing_query, missing_input };
settlement settle_positionals(int argc, char* const argv[], int first_positional,
                              bool read_stdin, const char*& query, const char*& input);

// Frees the argument copies, flushes standard output and ends the process.
// A failed write on standard output is reported and turns status 0 into 1.
[[noreturn]] void exit_program(int status);

// All of standard input followed by a NUL, owned by the caller. Null when
// memory ran out (errno ENOMEM) or the read failed (errno from the read,
// never ENOMEM; EIO when the read left none).
char* read_stdin_all();

// Fetches one run_query result and prints it between the delimiters,
// followed by output_end; for a list, each value so, and nothing for an
// empty list.
void print_result(const char* input, const char* query, int flags, int action);

// Prints the line for a negative count_query result.
void print_count_error(int code);

#endif
