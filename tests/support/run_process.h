// Runs the built zelkin binary and captures exactly what it wrote.
#ifndef ZELKIN_TESTS_RUN_PROCESS_H
#define ZELKIN_TESTS_RUN_PROCESS_H

#include <string>
#include <vector>

struct invocation {
    std::vector<std::string> args;  // after the program's path
    std::string stdin_text;         // fed through a pipe, then closed
    std::string stdin_path;         // when set, standard input is opened from this path instead
    std::string stdout_path;        // when set, standard output goes to this path instead
    // Fed through a pipe of its own, as the shell's <(...) feeds a command,
    // to a program that finds the pipe's path in place of each argument
    // that is PIPE_ARGUMENT.
    std::string pipe_text;
    // Standard input is one end of a socket pair rather than a pipe, as
    // some programs hand it to their children.
    bool stdin_socket = false;
    // Standard input is made non-blocking in the child, as a program that
    // shares the descriptor may leave it.
    bool stdin_nonblocking = false;
    // Milliseconds before standard input is fed, so that the child reads
    // before anything has come.
    int stdin_delay_ms = 0;
    // A named pipe that is opened for writing, and fed late_pipe_text, only
    // once the child has written something on standard output. A child that
    // reads the pipe before its output has left would wait for ever: it is
    // killed (status 128 + 9) when the pipe is still unopened after
    // LATE_PIPE_PATIENCE_MS.
    std::string late_pipe_path = "";
    std::string late_pipe_text = "";
};

inline constexpr int LATE_PIPE_PATIENCE_MS = 30000;

// The argument that names the pipe that feeds invocation::pipe_text.
inline const char PIPE_ARGUMENT[] = "$PIPE";

struct process_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

// Runs the binary at `program` with its working directory in `directory`.
process_result run_process(const std::string& program, const std::string& directory,
                           const invocation& call);

// Runs the zelkin under test in the examples folder, where hello.xml is the
// example document, under the command in the environment variable
// ZELKIN_TEST_WRAPPER when that is set (the tests' own hook for valgrind;
// the program itself reads no environment).
process_result run_zelkin(const invocation& call);

// True when the binary under test is a Windows build (ZELKIN_TEST_WINDOWS
// is 1): its standard streams are in text mode, its arguments pass through
// UTF-16, and its C library words errors its own way.
bool testing_windows_build();

// The expectation for this platform: `posix`, or `windows` for a Windows build.
std::string on_platform(const std::string& posix, const std::string& windows);

// `text` as the binary under test writes it: with CR LF line ends for a
// Windows build, else unchanged.
std::string as_written(const std::string& text);

#endif
