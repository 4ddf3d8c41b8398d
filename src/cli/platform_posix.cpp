// POSIX form of the platform seam: arguments and terminal are UTF-8 already,
// so the argument vector is used as it is and nothing is converted or freed.
#include "cli/platform.h"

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
