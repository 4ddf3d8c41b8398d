// POSIX form of the platform seam: arguments and terminal are UTF-8 already,
// so the argument vector is used as it is and nothing is converted or freed.
#include "cli/platform.h"

int utf8_argc = 0;
char** utf8_argv = nullptr;

bool make_utf8_args(int argc, char** argv) {
    utf8_argc = argc;
    utf8_argv = argv;
    return true;
}

void free_utf8_args() {}

void use_utf8_console_output() {}
