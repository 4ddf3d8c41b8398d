// Asking for a block's pages at once (POSIX only, ask_for_pages_posix.cpp),
// for the file loader's buffers and the document's memory.
#ifndef ZELKIN_LOAD_ASK_FOR_PAGES_H
#define ZELKIN_LOAD_ASK_FOR_PAGES_H

#include <cstddef>

// Asks for the pages of a fresh block that is about to be filled, all at
// once, rather than one fault per page as it is touched: where a fault is
// dear (on some virtual machines, about 14 us a page) that halves the cost
// of the block's pages. Only the pages that lie wholly inside the block are
// asked for. A kernel that does not know the request leaves the pages to
// the faults; either way they are the same pages, and no more of them.
void ask_for_pages(char* block, size_t size);

#endif
