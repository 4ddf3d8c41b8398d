// One end-to-end row: a command line with its standard input, and the exact
// bytes expected on standard output and standard error with the exit status.
#ifndef ZELKIN_TESTS_CLI_CASE_H
#define ZELKIN_TESTS_CLI_CASE_H

#include "run_process.h"

#include <ostream>
#include <string>
#include <vector>

struct cli_case {
    std::vector<std::string> args;  // after the program's path
    std::string stdin_text;
    std::string out;
    std::string err;
    int status = 0;
    std::string stdin_path = "";   // standard input opened from here instead of a pipe
    std::string stdout_path = "";  // standard output sent here instead of captured
    std::string pipe_text = "";    // fed through the pipe named by PIPE_ARGUMENT
};

// The command line, printable, as the row's test name.
void PrintTo(const cli_case& c, std::ostream* os);

// Stands in an expectation for text that may differ from run to run; the
// rest of the expectation must match exactly.
inline const std::string ANY_REASON = "<any reason>";

// Checks what one run wrote on standard output and standard error, and its
// exit status, against the row, as the binary under test writes them (see
// as_written).
void expect_output(const cli_case& c, const process_result& r);

// Runs the row's command line with run_zelkin and checks its output.
void expect_prints_exactly(const cli_case& c);

// A byte string from a literal that may hold NUL bytes.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

#endif
