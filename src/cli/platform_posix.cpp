// POSIX form of the platform seam: arguments and terminal are UTF-8 already,
// so the argument vector is used as it is and nothing is converted or freed.
#include "cli/platform.h"

#include "load/read_whole.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>

int utf8_argc = 0;
char** utf8_argv = nullptr;

bool make_utf8_args(int argc, char** argv) {
    utf8_argc = argc;
    utf8_argv = argv;
    return true;
}

void free_utf8_args() {}

void use_utf8_console_output() {}

// Read as the loader reads a pipe named by path, with the same reader: a
// descriptor left non-blocking by whoever shares it still reads whole, and
// a large input's pages are asked for ahead of the read.
char* read_stdin_all() {
    size_t size = 0;
    struct stat status;
    const bool is_pipe = fstat(0, &status) == 0 && S_ISFIFO(status.st_mode);
    try {
        char* text = read_whole(0, is_pipe, size);
        // ENOMEM is kept for memory running out, so a read error never
        // passes for it.
        if (text == nullptr && (errno == 0 || errno == ENOMEM))
            errno = EIO;
        return text;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}
