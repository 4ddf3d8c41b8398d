// POSIX form of the platform seam: arguments and terminal are UTF-8 already,
// so the argument vector is used as it is and nothing is converted or freed.
#include "cli/platform.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int utf8_argc = 0;
char** utf8_argv = nullptr;

bool make_utf8_args(int argc, char** argv) {
    utf8_argc = argc;
    utf8_argv = argv;
    return true;
}

void free_utf8_args() {}

void use_utf8_console_output() {}

// A printed result loads the document twice, and most of a load is the
// kernel handing out fresh pages. glibc serves large blocks with mmap and
// gives them back on free, and trims the top of its heap too, so the second
// load would pay for every page again. Served from a heap that is never
// trimmed, it reuses the first load's pages, at the same peak memory. Only
// the two-load actions ask for this: a count loads once and would gain
// nothing, while a heap that is never trimmed keeps every block a growing
// node set leaves behind (a quarter more memory for a count of 300,000
// attributes). Other C libraries keep their own policy.
void keep_freed_memory_for_reuse() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
#endif
}

// Opened without blocking, so that a pipe with no writer does not keep the
// open waiting, and without becoming the controlling terminal. Devices stay
// with the engine, which refuses them: /dev/zero or a terminal would be read
// without end (-@ is the way to read a terminal).
int open_named_stream(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        // Reads wait for a writer that has the pipe open; with none left,
        // the first read gives the end.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            return fd;
    }
    close(fd);
    return -1;
}

long read_named_stream(int stream, char* into, size_t size) {
    constexpr size_t MOST_PER_READ = 1 << 30;
    for (;;) {
        const ssize_t got = read(stream, into, size < MOST_PER_READ ? size : MOST_PER_READ);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

void close_named_stream(int stream) {
    close(stream);
}
