// POSIX form of the platform seam: arguments and terminal are UTF-8 already,
// so the argument vector is used as it is and nothing is converted or freed.
#include "cli/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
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

namespace {

// The descriptor of this process that `path` stands for when it is
// /dev/stdin or /dev/fd/N, or /proc/self/fd/N, else -1.
int descriptor_named_by(const char* path) {
    if (std::strcmp(path, "/dev/stdin") == 0)
        return 0;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(path, prefix, length) != 0)
            continue;
        const char* digits = path + length;
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(digits, &end, 10);
        if (end != digits && *end == '\0' && errno == 0 && *digits >= '0' && *digits <= '9' &&
            number <= INT_MAX)
            return static_cast<int>(number);
    }
    return -1;
}

// Linux refuses to open a socket, even by the name of a descriptor that
// holds one (standard input given by a program that talks to its children
// through sockets): such a descriptor is read through a copy of it.
int socket_named_by(const char* path) {
    const int named = descriptor_named_by(path);
    struct stat status;
    if (named < 0 || fstat(named, &status) != 0 || !S_ISSOCK(status.st_mode))
        return -1;
    return fcntl(named, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

// Opened without blocking, so that a pipe with no writer does not keep the
// open waiting, and without becoming the controlling terminal. Devices stay
// with the engine, which refuses them: /dev/zero or a terminal would be read
// without end (-@ is the way to read a terminal).
int open_named_stream(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO ? socket_named_by(path) : -1;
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

// A descriptor shared with another process may have been left non-blocking
// by it: then a read that finds nothing yet waits for the stream instead.
long read_named_stream(int stream, char* into, size_t size) {
    constexpr size_t MOST_PER_READ = 1 << 30;
    for (;;) {
        const ssize_t got = read(stream, into, size < MOST_PER_READ ? size : MOST_PER_READ);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready = {stream, POLLIN, 0};
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (errno != EINTR)
            return -1;
    }
}

void close_named_stream(int stream) {
    close(stream);
}
