#include "cli/driver.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Every printed result loads the document twice, and most of a load is the
// kernel handing out fresh pages. glibc serves large blocks with mmap and
// gives them back on free, and trims the top of its heap too, so the second
// load would pay for every page again. Served from a heap that is never
// trimmed, the second load reuses the first one's pages, at the same peak
// memory. Other C libraries keep their own policy.
void keep_freed_memory_for_reuse() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
#endif
}

}  // namespace

#ifdef _WIN32
// Built with -municode: the console hands over the arguments as UTF-16.
int wmain(int argc, wchar_t** argv) {
    keep_freed_memory_for_reuse();
    zelkin_main(argc, argv);
}
#else
int main(int argc, char** argv) {
    keep_freed_memory_for_reuse();
    zelkin_main(argc, argv);
}
#endif
